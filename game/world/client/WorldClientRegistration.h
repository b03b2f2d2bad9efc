// Registration of the gameplay world's presentation systems with the client program.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterWorldClientSystems(bm::SystemRegistry& registry);

}  // namespace game
