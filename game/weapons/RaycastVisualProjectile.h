// The drawn trajectory of one raycast shot, held by its shot-visual entity.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct RaycastVisualProjectile {
    uint8_t DidHit = 0;
    bm::Entity StartPointEntity;
    bm::float3 StartPoint{};
    bm::float3 EndPoint{};
    bm::float3 HitNormal{};
};

BM_COMPONENT(RaycastVisualProjectile,
             BM_FIELD(DidHit, bm::DontReplicate()),
             BM_FIELD(StartPointEntity, bm::DontReplicate()),
             BM_FIELD(StartPoint, bm::DontReplicate()),
             BM_FIELD(EndPoint, bm::DontReplicate()),
             BM_FIELD(HitNormal, bm::DontReplicate()));

}  // namespace game
