// Registration of the match's presentation systems, which only the client program runs.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterMatchClientSystems(bm::SystemRegistry& registry);

}  // namespace game
