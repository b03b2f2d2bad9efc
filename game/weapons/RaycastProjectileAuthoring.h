// Authoring of a raycast weapon's shot-visual template: the damage and range of the weapon's rays.
#pragma once

#include "game/weapons/RaycastProjectile.h"

namespace bm {
class Baker;
}

namespace game {

struct RaycastProjectileAuthoring {
    static constexpr const char* kTypeName = "RaycastProjectileAuthoring";
    static constexpr float kDefaultDamage = 1.0f;
    static constexpr float kDefaultRange = 1000.0f;

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
