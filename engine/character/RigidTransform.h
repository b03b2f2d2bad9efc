// A rotation and a position without scale: the pose the character package steps at its fixed
// rate and interpolates between for rendering.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

namespace bm {

struct RigidTransform {
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};  // identity (w first in this constructor)
    float3 pos{};
};

BM_STRUCT(RigidTransform, BM_FIELD(rot), BM_FIELD(pos));

}  // namespace bm
