// Phase table of the day-night cycle: dawn, morning, day, evening, dusk, and past the end.
#include "game/world/DayNightPhase.h"

#include <algorithm>
#include <cmath>

namespace game {

// Maps a clock time to light colour, sun pitch and sky blend through five back-to-back phases that
// end at 5, 10, 50, 55 and 60 minute durations. Both the cycle length and the phases pass the
// duration through the same fallback, so they agree on where the cycle ends.
float DayNightPhase::SafeMinuteDuration(float minuteDuration) {
    return std::isfinite(minuteDuration) && minuteDuration > 0.0f ? minuteDuration : kFallbackMinuteDuration;
}

DayNightLook DayNightPhase::Evaluate(float t, float minuteDuration, const bm::float4& day, const bm::float4& current) {
    const float d = SafeMinuteDuration(minuteDuration);
    const bm::float4 black{0.0f, 0.0f, 0.0f, 1.0f};
    // The clamp holds a negative time at the start of dawn.
    const auto fraction = [](float from, float length, float time) { return std::clamp((time - from) / length, 0.0f, 1.0f); };
    // Starting from the current colour lets phases that set none keep it. A time at or past 60
    // durations matches no branch and returns that colour with zero pitch and blend.
    DayNightLook look{current, 0.0f, 0.0f};
    if (t < 5.0f * d) {
        const float p = fraction(0.0f, 5.0f * d, t);
        look.LightColor = bm::math::lerp(black, day, p);
        look.SunPitchDegrees = -90.0f + 45.0f * p;
        look.SkyBlend = 0.125f * p;
    } else if (t < 10.0f * d) {
        const float p = fraction(5.0f * d, 5.0f * d, t);
        look.SunPitchDegrees = -45.0f + 45.0f * p;
        look.SkyBlend = 0.125f + 0.125f * p;
    } else if (t < 50.0f * d) {
        // With duration 60 this phase runs from 600 to 3000 seconds. A time of 1620 gives p = 1020
        // / 2400 = 0.425, so pitch 76.5 and blend 0.4625.
        const float p = fraction(10.0f * d, 40.0f * d, t);
        look.SunPitchDegrees = 180.0f * p;
        look.SkyBlend = 0.25f + 0.5f * p;
    } else if (t < 55.0f * d) {
        const float p = fraction(50.0f * d, 5.0f * d, t);
        look.SunPitchDegrees = 180.0f + 45.0f * p;
        look.SkyBlend = 0.75f + 0.125f * p;
    } else if (t < 60.0f * d) {
        const float p = fraction(55.0f * d, 5.0f * d, t);
        look.LightColor = bm::math::lerp(day, black, p);
        look.SunPitchDegrees = 225.0f + 45.0f * p;
        look.SkyBlend = 0.875f + 0.125f * p;
    }
    return look;
}

}  // namespace game
