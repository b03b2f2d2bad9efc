// A spawned projectile: its launch tuning, its motion and hit state, and the visual offset the
// client blends away.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct PrefabProjectile {
    float Speed = 0.0f;    // m/s at launch
    float Gravity = 0.0f;  // m/s²; negative pulls down
    float MaxLifetime = 0.0f;
    float VisualOffsetCorrectionDuration = 0.0f;
    bm::float3 Velocity{};
    float LifetimeCounter = 0.0f;
    uint8_t HasHit = 0;
    bm::Entity HitEntity;
    bm::float3 VisualOffset{};  // shown position minus simulated position at spawn
};

// The tuning comes with the template and the hit is resolved by the server alone. A projectile's
// world matrix is the client's visual one (shifted by the blended offset, facing its flight), so
// the transform systems never write it themselves.
BM_COMPONENT_EX(PrefabProjectile, ::bm::WriteGroup<::bm::LocalToWorld>(),
             BM_FIELD(Speed, bm::DontReplicate()),
             BM_FIELD(Gravity, bm::DontReplicate()),
             BM_FIELD(MaxLifetime, bm::DontReplicate()),
             BM_FIELD(VisualOffsetCorrectionDuration, bm::DontReplicate()),
             BM_FIELD(Velocity),
             BM_FIELD(LifetimeCounter),
             BM_FIELD(HasHit),
             BM_FIELD(HitEntity, bm::DontReplicate()),
             BM_FIELD(VisualOffset));

}  // namespace game
