// Registration of the player's presentation systems with the client program.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterPlayerClientSystems(bm::SystemRegistry& registry);

}  // namespace game
