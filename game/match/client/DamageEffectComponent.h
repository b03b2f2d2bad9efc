// A damage effect playing on one renderer of a character: the low-health pulse or the hit flash,
// with the size and fade it moves between and its remaining time.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct DamageEffectComponent {
    float DissolveValue = 0.0f;
    float FadeValue = 0.0f;
    float SizeValue = 0.0f;
    float SwitchValue = 0.0f;
    bool IsDamage = false;
    float initSizeValue = 0.0f;
    float targetSizeValue = 0.0f;
    float initFadeValue = 0.0f;
    float targetFadeValue = 0.0f;
    float DissolveDuration = 0.0f;  // seconds left
    float InitialDissolveDuration = 0.0f;
    bool IsEffectComplete = false;

    static DamageEffectComponent LowHealth() {
        return {1.0f, 5.0f, 0.005f, 1.0f, true, 0.005f, 0.005f, 5.0f, 5.0f, 0.5f, 0.5f, false};
    }
    static DamageEffectComponent Hit() {
        return {1.0f, 5.0f, 0.005f, 1.0f, true, 0.005f, 0.1f, 5.0f, 2.0f, 0.25f, 0.25f, false};
    }
};
BM_COMPONENT(DamageEffectComponent, BM_FIELD(DissolveValue), BM_FIELD(FadeValue), BM_FIELD(SizeValue),
             BM_FIELD(SwitchValue), BM_FIELD(IsDamage), BM_FIELD(initSizeValue), BM_FIELD(targetSizeValue),
             BM_FIELD(initFadeValue), BM_FIELD(targetFadeValue), BM_FIELD(DissolveDuration),
             BM_FIELD(InitialDissolveDuration), BM_FIELD(IsEffectComplete));

}  // namespace game
