// The drawn trajectory of one raycast shot, held by its shot-visual entity.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace game {

struct RaycastVisualProjectile {
    uint8_t DidHit = 0;
    bm::Entity StartPointEntity;
    bm::float3 StartPoint{};
    bm::float3 EndPoint{};
    bm::float3 HitNormal{};

    float GetLengthOfTrajectory() const { return bm::math::distance(StartPoint, EndPoint); }
    // Zero when the ends coincide, so a degenerate shot never divides by zero.
    bm::float3 GetDirection() const {
        const bm::float3 d = EndPoint - StartPoint;
        const float lengthSq = bm::math::lengthsq(d);
        return lengthSq > std::numeric_limits<float>::min() ? d / std::sqrt(lengthSq) : bm::float3(0.0f);
    }
};

BM_COMPONENT(RaycastVisualProjectile,
             BM_FIELD(DidHit, bm::DontReplicate()),
             BM_FIELD(StartPointEntity, bm::DontReplicate()),
             BM_FIELD(StartPoint, bm::DontReplicate()),
             BM_FIELD(EndPoint, bm::DontReplicate()),
             BM_FIELD(HitNormal, bm::DontReplicate()));

}  // namespace game
