// Authoring of a weapon that fires spawned projectiles: the projectile template.
#pragma once

#include "game/weapons/PrefabWeapon.h"

namespace bm {
class Baker;
}

namespace game {

struct PrefabProjectileWeaponAuthoring {
    static constexpr const char* kTypeName = "PrefabProjectileWeaponAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
