// float3x3 and float4x4 (GLM, column-major, column vectors: mul(m, v) applies m to v) and the
// matrix helpers game code uses. Rotation and TRS builders live with quaternion.
#pragma once

#include "engine/math/Vector.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

namespace bm {

using float3x3 = glm::mat3;
using float4x4 = glm::mat4;

namespace math {

inline float3x3 identity3x3() {
    return float3x3(1.0f);
}
inline float4x4 identity4x4() {
    return float4x4(1.0f);
}

inline float3 mul(const float3x3& m, const float3& v) {
    return m * v;
}
inline float4 mul(const float4x4& m, const float4& v) {
    return m * v;
}
inline float3x3 mul(const float3x3& a, const float3x3& b) {
    return a * b;
}
inline float4x4 mul(const float4x4& a, const float4x4& b) {
    return a * b;
}

inline float3x3 inverse(const float3x3& m) {
    return glm::inverse(m);
}
inline float4x4 inverse(const float4x4& m) {
    return glm::inverse(m);
}
inline float3x3 transpose(const float3x3& m) {
    return glm::transpose(m);
}
inline float4x4 transpose(const float4x4& m) {
    return glm::transpose(m);
}

// A point through an affine matrix (translation applies).
inline float3 transform(const float4x4& m, const float3& point) {
    return float3(m * float4(point, 1.0f));
}
// A direction through the matrix (translation does not apply).
inline float3 rotate(const float4x4& m, const float3& direction) {
    return float3(m * float4(direction, 0.0f));
}
inline float3 translation(const float4x4& m) {
    return float3(m[3]);
}

}  // namespace math
}  // namespace bm
