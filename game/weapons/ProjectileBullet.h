// A bullet projectile: the damage its hit deals once on the server, and the hit-spark settings
// kept from its authoring data.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct ProjectileBullet {
    float Damage = 0.0f;
    float HitSparksSize = 0.0f;
    float HitSparksLifetime = 0.0f;
    float HitSparksSpeed = 0.0f;
    bm::float3 HitSparksColor{};  // r, g, b
    uint8_t HasProcessedHitSimulation = 0;
    uint8_t HasProcessedHitVFX = 0;
};

BM_COMPONENT(ProjectileBullet,
             BM_FIELD(Damage, bm::DontReplicate()),
             BM_FIELD(HitSparksSize, bm::DontReplicate()),
             BM_FIELD(HitSparksLifetime, bm::DontReplicate()),
             BM_FIELD(HitSparksSpeed, bm::DontReplicate()),
             BM_FIELD(HitSparksColor, bm::DontReplicate()),
             BM_FIELD(HasProcessedHitSimulation, bm::DontReplicate()),
             BM_FIELD(HasProcessedHitVFX, bm::DontReplicate()));

}  // namespace game
