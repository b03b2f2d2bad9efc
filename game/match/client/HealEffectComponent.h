// A heal effect playing on one renderer of a character: the material values it writes and its
// remaining time.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct HealEffectComponent {
    float DissolveValue = 0.0f;
    float FadeValue = 0.0f;
    float SizeValue = 0.0f;
    float SwitchValue = 0.0f;
    bool IsHealing = false;
    float DissolveDuration = 0.0f;  // seconds left
    float InitialDissolveDuration = 0.0f;
    bool IsEffectComplete = false;

    static HealEffectComponent Heal() { return {1.0f, 5.0f, 0.005f, 0.0f, true, 2.0f, 2.0f, false}; }
};
BM_COMPONENT(HealEffectComponent, BM_FIELD(DissolveValue), BM_FIELD(FadeValue), BM_FIELD(SizeValue),
             BM_FIELD(SwitchValue), BM_FIELD(IsHealing), BM_FIELD(DissolveDuration),
             BM_FIELD(InitialDissolveDuration), BM_FIELD(IsEffectComplete));

}  // namespace game
