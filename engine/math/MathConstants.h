// Scalar constants and degree/radian conversion. Angles are radians everywhere else.
#pragma once

#include <limits>

namespace bm::math {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float HALF_PI = PI * 0.5f;
inline constexpr float TAU = PI * 2.0f;
inline constexpr float EPSILON = std::numeric_limits<float>::epsilon();
inline constexpr float TODEGREES = 180.0f / PI;
inline constexpr float TORADIANS = PI / 180.0f;

constexpr float radians(float degrees) {
    return degrees * TORADIANS;
}
constexpr float degrees(float radians) {
    return radians * TODEGREES;
}

}  // namespace bm::math
