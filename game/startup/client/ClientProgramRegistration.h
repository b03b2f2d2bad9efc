// The systems only the client program runs: every subsystem's presentation.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterClientProgramSystems(bm::SystemRegistry& registry);

}  // namespace game
