// The bakers of projectile templates and weapon barrels, for the program's registration.
#pragma once

namespace bm {
class BakerRegistry;
}

namespace game {

void RegisterProjectileBakers(bm::BakerRegistry& registry);

}  // namespace game
