// The healing step and the heal and damage effect steps, each a parallel job after the one before.
#include "game/match/CharacterDeathClientSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/match/DamageEffectComponent.h"
#include "game/match/MaterialPropertyDesolve.h"
#include "game/match/MaterialPropertyFade.h"
#include "game/match/MaterialPropertySize.h"
#include "game/match/MaterialPropertySwitch.h"
#include "game/match/HealEffectComponent.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

#include <algorithm>

namespace game {

namespace {

float Progress(float left, float length) {
    if (!(length > 0.0f)) return 1.0f;
    return std::clamp(1.0f - left / length, 0.0f, 1.0f);
}

}  // namespace

void CharacterDeathClientSystem::OnCreate() {
    bm::World& world = GetWorld();
    RequireForUpdate(world.CreateQuery(
        bm::QueryDesc().WithAll<Health, ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
    healingQuery_ = world.CreateQuery(
        bm::QueryDesc().WithAll<ThirdPersonCharacterControl, ThirdPersonCharacterComponent>().WithAllRW<Health>());
    healEffectQuery_ = world.CreateQuery(bm::QueryDesc().WithAllRW<HealEffectComponent, MaterialPropertyDesolve,
                                                                    MaterialPropertyFade, MaterialPropertySize,
                                                                    MaterialPropertySwitch>());
    damageEffectQuery_ = world.CreateQuery(bm::QueryDesc().WithAllRW<DamageEffectComponent, MaterialPropertyDesolve,
                                                                      MaterialPropertyFade, MaterialPropertySize,
                                                                      MaterialPropertySwitch>());
}

void CharacterDeathClientSystem::HealingStep(Health& health, bool isInFinisherState, bool isServer, float currentTime,
                                             float deltaTime) {
    const float h = health.CurrentHealth;
    if (!isServer) {
        if (health.LastUpdatedHealth != h && !health.IsHealing) health.LastUpdatedHealth = h;
        return;
    }
    if (health.LastUpdatedHealth != h) {
        health.LastUpdatedHealth = h;
        health.LastHitTime = currentTime;
    }
    if (h > 0.0f && health.MaxHealth > 0.0f && health.LastHitTime > 0.0f && !isInFinisherState &&
        currentTime - health.LastHitTime >= kHealDelaySeconds) {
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
    if (health.IsRecieveDamage) {
        health.IsHealing = false;
        health.DamageStartTime -= deltaTime;
        if (health.DamageStartTime <= 0.0f) {
            health.DamageStartTime = 0.0f;
            health.IsRecieveDamage = false;
        }
    }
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

    const bm::JobHandle healEffect = healEffectQuery_.ScheduleParallel(
        [deltaTime](HealEffectComponent& effect, MaterialPropertyDesolve& dissolve, MaterialPropertyFade& fade,
                    MaterialPropertySize& size, MaterialPropertySwitch& toggle) {
            if (!effect.IsHealing) return;
            dissolve.Value = effect.DissolveValue;
            fade.Value = effect.FadeValue;
            size.Value = effect.SizeValue;
            toggle.Value = effect.SwitchValue;
            effect.DissolveDuration -= deltaTime;
            effect.DissolveValue = 1.0f - Progress(effect.DissolveDuration, effect.InitialDissolveDuration);
            if (effect.DissolveDuration <= 0.0f) {
                effect.DissolveValue = 0.0f;
                effect.IsHealing = false;
                dissolve.Value = 0.0f;
                fade.Value = effect.FadeValue;
                size.Value = effect.SizeValue;
                toggle.Value = effect.SwitchValue;
                effect.IsEffectComplete = true;
            }
        },
        healing);

    const bm::JobHandle damageEffect = damageEffectQuery_.ScheduleParallel(
        [deltaTime](DamageEffectComponent& effect, MaterialPropertyDesolve& dissolve, MaterialPropertyFade& fade,
                    MaterialPropertySize& size, MaterialPropertySwitch& toggle) {
            if (!effect.IsDamage) return;
            dissolve.Value = effect.DissolveValue;
            fade.Value = effect.FadeValue;
            size.Value = effect.SizeValue;
            toggle.Value = effect.SwitchValue;
            effect.DissolveDuration -= deltaTime;
            const float t = Progress(effect.DissolveDuration, effect.InitialDissolveDuration);
            effect.FadeValue = effect.initFadeValue + t * (effect.targetFadeValue - effect.initFadeValue);
            effect.SizeValue = effect.initSizeValue + t * (effect.targetSizeValue - effect.initSizeValue);
            effect.DissolveValue = 1.0f - t;
            if (effect.DissolveDuration <= 0.0f) {
                effect.DissolveValue = 0.0f;
                effect.FadeValue = effect.initFadeValue;
                effect.SizeValue = effect.initSizeValue;
                effect.IsDamage = false;
                effect.SwitchValue = 1.0f;
                dissolve.Value = 0.0f;
                fade.Value = effect.initFadeValue;
                size.Value = effect.initSizeValue;
                toggle.Value = 1.0f;
                effect.IsEffectComplete = true;
            }
        },
        healEffect);
    damageEffect.Complete();
}

}  // namespace game
