// Health of every damageable character: current and maximum health, regeneration, the damage
// received state, the direction of the last hit and the spawn shield.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct Health {
    float MaxHealth = 0.0f;
    bool PlayerDataSent = false;  // the kill on this character has been credited
    float PlayerHealTime = 0.0f;
    float LastUpdatedHealth = 0.0f;
    float LastHitTime = 0.0f;  // server world time; 0 until the first change
    float CurrentHealth = 0.0f;
    bm::float3 HitDirection{};
    bool IsHealing = false;
    float HealingStartTime = 0.0f;  // seconds left of the heal ramp
    bool IsRecieveDamage = false;
    float DamageStartTime = 0.0f;  // seconds left of the damage-received state
    bool IsShieldActivated = false;
    float ShieldTimer = 0.0f;

    bool IsDead() const { return CurrentHealth <= 0.0f; }
};

// Hundredths are enough for the health bar and keep the delta small.
BM_COMPONENT(Health,
             BM_FIELD(MaxHealth, bm::DontReplicate()),
             BM_FIELD(PlayerDataSent, bm::DontReplicate()),
             BM_FIELD(PlayerHealTime, bm::DontReplicate()),
             BM_FIELD(LastUpdatedHealth, bm::DontReplicate()),
             BM_FIELD(LastHitTime, bm::DontReplicate()),
             BM_FIELD(CurrentHealth, bm::Quantize(100)),
             BM_FIELD(HitDirection),
             BM_FIELD(IsHealing),
             BM_FIELD(HealingStartTime, bm::DontReplicate()),
             BM_FIELD(IsRecieveDamage),
             BM_FIELD(DamageStartTime, bm::DontReplicate()),
             BM_FIELD(IsShieldActivated),
             BM_FIELD(ShieldTimer, bm::DontReplicate()));

}  // namespace game
