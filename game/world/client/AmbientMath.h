// Small turning and easing helpers shared by the ambient scene scripts.
#pragma once

#include "engine/math/Math.h"

#include <algorithm>
#include <cmath>

namespace game::ambient {

// Turns `from` toward `to` by at most `maxRadians`, reaching it when it is nearer.
inline bm::quaternion RotateTowards(const bm::quaternion& from, const bm::quaternion& to, float maxRadians) {
    const float angle = bm::math::angle(from, to);
    if (angle <= 0.0f || angle <= maxRadians) return to;
    return bm::math::normalizesafe(bm::math::slerp(from, to, std::max(maxRadians, 0.0f) / angle), to);
}

inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

// Clamped to [0, 1]; 0 for a NaN.
inline float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace game::ambient
