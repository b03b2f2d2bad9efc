// Registration of the weapon bakers with the program.
#pragma once

namespace bm {
class BakerRegistry;
}

namespace game {

void RegisterWeaponBakers(bm::BakerRegistry& registry);

}  // namespace game
