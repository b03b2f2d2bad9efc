// The healing step, a parallel job over the characters.
#include "game/match/CharacterDeathClientSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

namespace game {

// Steps the health of characters once per update, in parallel over the entities that carry a
// control, a character component and Health. OnUpdate reads the world's role and clock once and
// hands them by value to the job, which passes each character to HealingStep. That function keeps
// its state in Health alone, so its timers and flags carry a heal, a damage countdown or a shield
// from one update to the next.
void CharacterDeathClientSystem::OnCreate() {
    bm::World& world = GetWorld();
    RequireForUpdate(world.CreateQuery(
        bm::QueryDesc().WithAll<Health, ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
    healingQuery_ = world.CreateQuery(
        bm::QueryDesc().WithAll<ThirdPersonCharacterControl, ThirdPersonCharacterComponent>().WithAllRW<Health>());
}

void CharacterDeathClientSystem::HealingStep(Health& health, bool isInFinisherState, bool isServer, float currentTime,
                                             float deltaTime) {
    const float h = health.CurrentHealth;
    if (!isServer) {
        if (health.LastUpdatedHealth != h && !health.IsHealing) health.LastUpdatedHealth = h;
        return;
    }
    // The heal's own gain also lands here one step later and restarts the quiet time. A running
    // heal goes on regardless, because IsHealing carries it and not the timer.
    if (health.LastUpdatedHealth != h) {
        health.LastUpdatedHealth = h;
        health.LastHitTime = currentTime;
    }
    // A dead character never starts a heal, and the MaxHealth test guards the division below.
    if (h > 0.0f && health.MaxHealth > 0.0f && health.LastHitTime > 0.0f && !isInFinisherState &&
        currentTime - health.LastHitTime >= kHealDelaySeconds) {
        // With 40 of 100 health the countdown starts at 0.6 * 5 = 3 seconds.
        health.HealingStartTime = (1.0f - h / health.MaxHealth) * kFullHealSeconds;
        health.IsHealing = true;
    }
    if (health.IsHealing) {
        health.HealingStartTime -= deltaTime;
        // The tick's share of the time that was left; none left (a heal started at or above the
        // cap) means the cap is reached now rather than dividing by zero.
        const float timeLeft = health.HealingStartTime + deltaTime;
        health.CurrentHealth = timeLeft > 0.0f ? h + health.MaxHealth * (deltaTime / timeLeft) : health.MaxHealth;
        if (health.CurrentHealth >= health.MaxHealth) {
            health.CurrentHealth = health.MaxHealth;
            health.IsHealing = false;
        }
    }
    // Placed after the heal, so a step with the damage flag set always ends with IsHealing false.
    if (health.IsRecieveDamage) {
        health.IsHealing = false;
        health.DamageStartTime -= deltaTime;
        if (health.DamageStartTime <= 0.0f) {
            health.DamageStartTime = 0.0f;
            health.IsRecieveDamage = false;
        }
    }
    // The timer stops just past the limit, so the shield stays off until something sets it back.
    if (health.ShieldTimer <= kShieldSeconds) {
        health.IsShieldActivated = true;
        health.ShieldTimer += deltaTime;
    } else {
        health.IsShieldActivated = false;
    }
}

void CharacterDeathClientSystem::OnUpdate() {
    const bool isServer = bm::HasAny(GetWorld().Flags(), bm::WorldFlags::Server);
    const float currentTime = static_cast<float>(Time().ElapsedTime);
    const float deltaTime = Time().DeltaTime;

    const bm::JobHandle healing = healingQuery_.ScheduleParallel(
        [isServer, currentTime, deltaTime](const ThirdPersonCharacterControl& control, Health& health) {
            HealingStep(health, control.IsInFinisherState, isServer, currentTime, deltaTime);
        });

    healing.Complete();
}

}  // namespace game
