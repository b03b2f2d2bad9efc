// The day-night cycle as a function of the clock: which phase a time falls in and the light
// colour, sun pitch and sky blend it gives. Shared by the cycle behaviour and its tests.
#pragma once

#include "engine/math/Math.h"

namespace game {

struct DayNightLook {
    bm::float4 LightColor{1.0f};
    float SunPitchDegrees = 0.0f;
    float SkyBlend = 0.0f;
};

class DayNightPhase {
public:
    static constexpr float kFallbackMinuteDuration = 60.0f;
    // Minutes in one cycle: the cycle lasts this many minute durations.
    static constexpr float kMinutesPerCycle = 60.0f;

    // A minute duration that divides safely: a value that is not a positive finite number
    // (a bad scene value or server answer) becomes 60.
    static float SafeMinuteDuration(float minuteDuration);
    // The cycle's length in seconds for a minute duration (after SafeMinuteDuration).
    static float CycleLength(float minuteDuration) { return kMinutesPerCycle * SafeMinuteDuration(minuteDuration); }

    // The look at clock time `t` (seconds) for minute duration `minuteDuration`; `day` is the
    // light's own colour, `current` the colour it has now (kept in the phases that leave it).
    static DayNightLook Evaluate(float t, float minuteDuration, const bm::float4& day, const bm::float4& current);
};

}  // namespace game
