// Authoring of a raycast weapon: the template of its shot visual (which also carries the ray's
// damage and range) and how remote clients learn of its shots.
#pragma once

#include "game/weapons/RaycastWeapon.h"

namespace bm {
class Baker;
}

namespace game {

struct RaycastProjectileWeaponAuthoring {
    static constexpr const char* kTypeName = "RaycastProjectileWeaponAuthoring";

    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
