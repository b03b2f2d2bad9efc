// The weapons' presentation systems and the bakers of their shot-visual templates.
#pragma once

namespace bm {
class BakerRegistry;
class SystemRegistry;
}

namespace game {

void RegisterWeaponsClientSystems(bm::SystemRegistry& registry);
void RegisterWeaponsClientBakers(bm::BakerRegistry& registry);

}  // namespace game
