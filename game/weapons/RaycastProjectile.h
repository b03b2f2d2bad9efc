// Range and damage of a raycast weapon's rays, carried by its shot-visual template.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct RaycastProjectile {
    float Range = 0.0f;  // metres
    float Damage = 0.0f;  // health removed per ray
};

BM_COMPONENT(RaycastProjectile, BM_FIELD(Range, bm::DontReplicate()), BM_FIELD(Damage, bm::DontReplicate()));

}  // namespace game
