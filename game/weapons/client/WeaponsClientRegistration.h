// The weapons' presentation systems.
#pragma once

namespace bm {
class SystemRegistry;
}

namespace game {

void RegisterWeaponsClientSystems(bm::SystemRegistry& registry);

}  // namespace game
