// The heal and damage effect steps, each a parallel job after the one before.
#include "game/match/client/CharacterEffectMaterialSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/client/DamageEffectComponent.h"
#include "game/match/client/HealEffectComponent.h"
#include "game/match/client/MaterialPropertyDesolve.h"
#include "game/match/client/MaterialPropertyFade.h"
#include "game/match/client/MaterialPropertySize.h"
#include "game/match/client/MaterialPropertySwitch.h"
#include "game/player/ThirdPersonCharacterComponent.h"

#include <algorithm>

namespace game {

namespace {

// Plays running effects one update at a time. Each job first copies the values stored in the
// effect component into the renderer's overrides, then counts down and stores the values for the
// next update, so the material trails the countdown by one update. Progress turns the time left
// into a fraction from 0 to 1 and takes a length of zero or less as finished, which avoids a
// division by zero. Both jobs write the same four overrides, so the damage job depends on the heal
// job, and its values win on a renderer running both.
float Progress(float left, float length) {
    if (!(length > 0.0f)) return 1.0f;
    return std::clamp(1.0f - left / length, 0.0f, 1.0f);
}

}  // namespace

void CharacterEffectMaterialSystem::OnCreate() {
    bm::World& world = GetWorld();
    // This gate only asks for a local character with health. The two queries below carry no owner
    // filter, so once it is met they advance the effects on the renderers of remote characters
    // too.
    RequireForUpdate(world.CreateQuery(
        bm::QueryDesc().WithAll<Health, ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
    healEffectQuery_ = world.CreateQuery(bm::QueryDesc().WithAllRW<HealEffectComponent, MaterialPropertyDesolve,
                                                                    MaterialPropertyFade, MaterialPropertySize,
                                                                    MaterialPropertySwitch>());
    damageEffectQuery_ = world.CreateQuery(bm::QueryDesc().WithAllRW<DamageEffectComponent, MaterialPropertyDesolve,
                                                                      MaterialPropertyFade, MaterialPropertySize,
                                                                      MaterialPropertySwitch>());
}

void CharacterEffectMaterialSystem::OnUpdate() {
    const float deltaTime = Time().DeltaTime;
    const bm::JobHandle healEffect = healEffectQuery_.ScheduleParallel(
        [deltaTime](HealEffectComponent& effect, MaterialPropertyDesolve& dissolve, MaterialPropertyFade& fade,
                    MaterialPropertySize& size, MaterialPropertySwitch& toggle) {
            if (!effect.IsHealing) return;
            dissolve.Value = effect.DissolveValue;
            fade.Value = effect.FadeValue;
            size.Value = effect.SizeValue;
            toggle.Value = effect.SwitchValue;
            effect.DissolveDuration -= deltaTime;
            // Dissolve falls from 1 to 0 over the effect: with a length of 2 seconds and 1.5 left,
            // progress is 0.25 and the stored value 0.75.
            effect.DissolveValue = 1.0f - Progress(effect.DissolveDuration, effect.InitialDissolveDuration);
            // The last update writes the overrides a second time, because the copy above still
            // holds the value from before the countdown ended.
            if (effect.DissolveDuration <= 0.0f) {
                effect.DissolveValue = 0.0f;
                effect.IsHealing = false;
                dissolve.Value = 0.0f;
                fade.Value = effect.FadeValue;
                size.Value = effect.SizeValue;
                toggle.Value = effect.SwitchValue;
                effect.IsEffectComplete = true;
            }
        });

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
            // Fade and size move linearly from init to target. For the hit flash, halfway through
            // its 0.25 seconds, fade is 5 + 0.5 * (2 - 5) = 3.5 and size is 0.005 + 0.5 * 0.095 =
            // 0.0525. The low-health effect has equal ends, so only its dissolve changes.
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
                // UpdateEffectSystem looks for this flag to remove the component; clearing
                // IsDamage merely makes this job skip it until then.
                effect.IsEffectComplete = true;
            }
        },
        healEffect);
    // Waiting on the damage job also covers the heal job it depends on, so neither is still
    // writing components when the update returns.
    damageEffect.Complete();
}

}  // namespace game
