// A rocket projectile: the direct and radius damage of its explosion, with kill credit for the
// shooter, and the client's once-only flags for its effect and sound.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct Rocket {
    float DirectHitDamage = 0.0f;
    float MaxRadiusDamage = 0.0f;  // at distance 0; falls off linearly to 0 at DamageRadius
    float DamageRadius = 0.0f;     // metres
    float ExplosionSize = 0.0f;
    bm::Entity HitVFXPrefab;  // explosion effect the clients spawn
    uint8_t HasProcessedHitSimulation = 0;
    uint8_t HasProcessedHitVFX = 0;
    uint8_t HasProcessedHitSFX = 0;
    float ExplosionDelay = 0.0f;
    float CurrentLifetime = 0.0f;
};

BM_COMPONENT(Rocket,
             BM_FIELD(DirectHitDamage, bm::DontReplicate()),
             BM_FIELD(MaxRadiusDamage, bm::DontReplicate()),
             BM_FIELD(DamageRadius, bm::DontReplicate()),
             BM_FIELD(ExplosionSize, bm::DontReplicate()),
             BM_FIELD(HitVFXPrefab, bm::DontReplicate()),
             BM_FIELD(HasProcessedHitSimulation, bm::DontReplicate()),
             BM_FIELD(HasProcessedHitVFX, bm::DontReplicate()),
             BM_FIELD(HasProcessedHitSFX, bm::DontReplicate()),
             BM_FIELD(ExplosionDelay, bm::DontReplicate()),
             BM_FIELD(CurrentLifetime, bm::DontReplicate()));

}  // namespace game
