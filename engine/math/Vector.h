// float2/float3/float4 (GLM vectors) and the vector helpers game code uses. Space is Y up,
// +Z forward, +X right (left-handed). Value-initialise (`float3 v{}`) for zero.
#pragma once

#include "engine/math/MathConstants.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cmath>
#include <limits>

namespace bm {

using float2 = glm::vec2;
using float3 = glm::vec3;
using float4 = glm::vec4;

namespace math {

inline float3 up() {
    return float3(0.0f, 1.0f, 0.0f);
}
inline float3 right() {
    return float3(1.0f, 0.0f, 0.0f);
}
inline float3 forward() {
    return float3(0.0f, 0.0f, 1.0f);
}

template <typename V>
float dot(const V& a, const V& b) {
    return glm::dot(a, b);
}
inline float3 cross(const float3& a, const float3& b) {
    return glm::cross(a, b);
}

template <typename V>
float lengthsq(const V& v) {
    return glm::dot(v, v);
}
template <typename V>
float length(const V& v) {
    return std::sqrt(glm::dot(v, v));
}
template <typename V>
float distancesq(const V& a, const V& b) {
    return lengthsq(b - a);
}
template <typename V>
float distance(const V& a, const V& b) {
    return length(b - a);
}

// Undefined (NaN) for a zero vector; use normalizesafe where the input can be degenerate.
template <typename V>
V normalize(const V& v) {
    return v / length(v);
}
// `fallback` when the vector is too short to normalise.
template <typename V>
V normalizesafe(const V& v, const V& fallback = V(0.0f)) {
    const float lsq = glm::dot(v, v);
    return lsq > std::numeric_limits<float>::min() ? v / std::sqrt(lsq) : fallback;
}

inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
template <typename V>
V lerp(const V& a, const V& b, float t) {
    return a + (b - a) * t;
}

inline float clamp(float x, float lo, float hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}
template <typename V>
V clamp(const V& x, const V& lo, const V& hi) {
    return glm::clamp(x, lo, hi);
}

// The part of `v` along `onto`; zero when `onto` is zero.
inline float3 project(const float3& v, const float3& onto) {
    const float lsq = lengthsq(onto);
    return lsq > std::numeric_limits<float>::min() ? onto * (dot(v, onto) / lsq) : float3(0.0f);
}
// `v` with its part along `planeNormal` removed (the normal need not be unit length).
inline float3 projectonplane(const float3& v, const float3& planeNormal) {
    return v - project(v, planeNormal);
}

// Unsigned angle in [0, pi]; 0 when either vector is zero.
inline float angle(const float3& a, const float3& b) {
    return std::atan2(length(cross(a, b)), dot(a, b));
}
// The angle that turns `from` to `to` about `axis`, in [-pi, pi]; positive as for rotations, so
// turning +Z to +X about +Y is +pi/2.
inline float signedangle(const float3& from, const float3& to, const float3& axis) {
    const float3 c = cross(from, to);
    const float a = std::atan2(length(c), dot(from, to));
    return dot(c, axis) < 0.0f ? -a : a;
}

}  // namespace math
}  // namespace bm
