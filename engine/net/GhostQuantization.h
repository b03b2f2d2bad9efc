// Quantized floats of snapshot records: the server stores round(value * factor) as a signed
// 32-bit integer, the client multiplies it back by 1 / factor. Both steps are pinned down to the
// bit so that every build of client and server agrees on the stored integer.
#pragma once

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

}  // namespace bm
