// Frame-rate dependent smoothing: a value moves toward its target by sharpness × delta time of
// the remaining distance, at most all of it.
#pragma once

#include "engine/math/Math.h"

#include <algorithm>

namespace game {

inline float SharpnessFraction(float sharpness, float deltaTime) { return std::clamp(sharpness * deltaTime, 0.0f, 1.0f); }

inline float SharpnessStep(float value, float target, float sharpness, float deltaTime) {
    return value + (target - value) * SharpnessFraction(sharpness, deltaTime);
}

inline bm::float3 SharpnessStep(const bm::float3& value, const bm::float3& target, float sharpness, float deltaTime) {
    return value + (target - value) * SharpnessFraction(sharpness, deltaTime);
}

}  // namespace game
