// A plane the velocity was projected on during the last fixed step; together they give the
// creases and corners the velocity is held to.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace bm {

struct KinematicVelocityProjectionHit {
    ::bm::Entity Entity;
    float3 Position{};
    float3 Normal{};
    bool IsGroundedOnHit = false;
};

BM_BUFFER(KinematicVelocityProjectionHit,
          BM_FIELD(Entity, DontReplicate()),
          BM_FIELD(Position, DontReplicate()),
          BM_FIELD(Normal, DontReplicate()),
          BM_FIELD(IsGroundedOnHit, DontReplicate()));

}  // namespace bm
