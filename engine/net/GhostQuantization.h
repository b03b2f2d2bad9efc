// Quantized floats of snapshot records: the server stores round(value * factor) as a signed
// 32-bit integer, the client multiplies it back by 1 / factor. Both steps are pinned down to the
// bit so that every build of client and server agrees on the stored integer.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bm {

// The product is rounded to single precision first, then to the nearest integer in double
// precision with exact halves going to the even neighbour. NaN stores 0; infinities and products
// beyond the signed 32-bit range saturate, so no value is undefined behaviour on the server.
inline int32_t QuantizeFloat(float value, float factor) {
    const float product = value * factor;
    if (std::isnan(product)) return 0;
    const double p = product;
    double integral = 0.0;
    const double fraction = std::modf(p, &integral);
    const bool even = std::fmod(integral, 2.0) == 0.0;
    double rounded;
    if (fraction == 0.5)
        rounded = even ? integral : integral + 1.0;
    else if (fraction == -0.5)
        rounded = even ? integral : integral - 1.0;
    else
        rounded = p >= 0.0 ? std::floor(p + 0.5) : std::ceil(p - 0.5);
    if (rounded >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// The client's side: the integer in single precision times the single-precision 1 / factor.
inline float DequantizeFloat(int32_t stored, float factor) {
    const float inverse = 1.0f / factor;
    return static_cast<float>(stored) * inverse;
}

// A rotation in 32 bits, "smallest three": the index of the quaternion's largest component in
// the top 2 bits, then the other three, each in [-1/sqrt 2, 1/sqrt 2], in 10 bits each. The sign
// is chosen so that the largest is positive (q and -q are one rotation), so it needs no bits.
// Worst error about 0.1 degree per axis; a rotation that is not finite or has no length is
// sent as the identity.
inline constexpr uint32_t kGhostNetFlagSmallestThree = 1u << 0;

inline uint32_t PackSmallestThree(const std::array<float, 4>& q) {
    // 511 steps either side of an exact zero, so an axis-aligned rotation comes back exactly.
    constexpr float kRange = 0.70710678f;
    constexpr float kHalfSteps = 511.0f;
    constexpr uint32_t kZero = 511u;
    const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!std::isfinite(lengthSquared) || lengthSquared < 1e-12f)
        return (3u << 30) | (kZero << 20) | (kZero << 10) | kZero;  // the identity, w last
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    uint32_t largest = 0;
    for (uint32_t i = 1; i < 4; ++i)
        if (std::fabs(q[i]) > std::fabs(q[largest])) largest = i;
    const float sign = q[largest] < 0.0f ? -inverse : inverse;
    uint32_t packed = largest << 30;
    int shift = 20;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == largest) continue;
        const float v = std::clamp(q[i] * sign / kRange, -1.0f, 1.0f);
        packed |= static_cast<uint32_t>(std::lround(v * kHalfSteps) + static_cast<long>(kZero)) << shift;
        shift -= 10;
    }
    return packed;
}

inline std::array<float, 4> UnpackSmallestThree(uint32_t packed) {
    constexpr float kRange = 0.70710678f;
    constexpr float kHalfSteps = 511.0f;
    const uint32_t largest = packed >> 30;
    std::array<float, 4> q{};
    float sum = 0.0f;
    int shift = 20;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // 1023, which the packer never writes, reads as the top of the range.
        const float step = static_cast<float>(std::min((packed >> shift) & 1023u, 1022u));
        q[i] = (step - kHalfSteps) / kHalfSteps * kRange;
        sum += q[i] * q[i];
        shift -= 10;
    }
    q[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    if (sum > 1.0f) {
        // Only a hostile word gets here: bring it back to a unit rotation.
        const float inverse = 1.0f / std::sqrt(sum);
        for (float& v : q) v *= inverse;
    }
    return q;
}

// Field option for a replicated pose: floats quantized by positionFactor (a grid of
// 1 / positionFactor), rotations packed smallest-three.
constexpr FieldOptions QuantizedPose(float positionFactor) {
    return Quantize(positionFactor) | NetFlags(kGhostNetFlagSmallestThree);
}

}  // namespace bm
