// Rotation quaternion stored as (x, y, z, w), with its builders (axis-angle, Euler, look
// rotation) and helpers. Positive angles turn +Z towards +X about +Y, +Y towards +Z about +X.
#pragma once

#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"

#include <algorithm>
#include <cmath>

namespace bm {

struct quaternion {
    float4 value;  // x, y, z, w

    quaternion() = default;
    quaternion(float x, float y, float z, float w) : value(x, y, z, w) {}
    explicit quaternion(const float4& v) : value(v) {}
    // From a pure rotation matrix (orthonormal columns: right, up, forward).
    explicit quaternion(const float3x3& m);

    static quaternion identity() { return quaternion(0.0f, 0.0f, 0.0f, 1.0f); }

    // `axis` must be unit length.
    static quaternion AxisAngle(const float3& axis, float angle) {
        const float s = std::sin(angle * 0.5f);
        return quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    }
    static quaternion RotateX(float angle) { return AxisAngle(float3(1.0f, 0.0f, 0.0f), angle); }
    static quaternion RotateY(float angle) { return AxisAngle(float3(0.0f, 1.0f, 0.0f), angle); }
    static quaternion RotateZ(float angle) { return AxisAngle(float3(0.0f, 0.0f, 1.0f), angle); }

    // Euler angles (x, y, z) in radians applied z first, then x, then y:
    // Euler(e) == mul(RotateY(e.y), mul(RotateX(e.x), RotateZ(e.z))). math::ToEuler inverts it.
    static quaternion Euler(const float3& xyz);
    static quaternion Euler(float x, float y, float z) { return Euler(float3(x, y, z)); }

    // The rotation taking +Z to `forward` with +Y as near `up` as it can be. Both must be unit
    // length and not parallel.
    static quaternion LookRotation(const float3& forward, const float3& up);
    // As LookRotation, for any input: normalises both, and gives the identity when either is
    // zero or they are parallel.
    static quaternion LookRotationSafe(const float3& forward, const float3& up);

    friend bool operator==(const quaternion& a, const quaternion& b) { return a.value == b.value; }
};

namespace math {

inline float dot(const quaternion& a, const quaternion& b) {
    return glm::dot(a.value, b.value);
}
inline float lengthsq(const quaternion& q) {
    return glm::dot(q.value, q.value);
}
inline float length(const quaternion& q) {
    return std::sqrt(lengthsq(q));
}
inline quaternion normalize(const quaternion& q) {
    return quaternion(q.value / length(q));
}
inline quaternion normalizesafe(const quaternion& q, const quaternion& fallback = quaternion::identity()) {
    const float lsq = lengthsq(q);
    return lsq > std::numeric_limits<float>::min() ? quaternion(q.value / std::sqrt(lsq)) : fallback;
}
inline quaternion conjugate(const quaternion& q) {
    return quaternion(-q.value.x, -q.value.y, -q.value.z, q.value.w);
}
inline quaternion inverse(const quaternion& q) {
    const quaternion c = conjugate(q);
    return quaternion(c.value / lengthsq(q));
}

// mul(a, b) applies b first, then a.
inline quaternion mul(const quaternion& a, const quaternion& b) {
    const float4& p = a.value;
    const float4& q = b.value;
    return quaternion(
        p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
        p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

inline float3 rotate(const quaternion& q, const float3& v) {
    const float3 u(q.value.x, q.value.y, q.value.z);
    const float3 t = 2.0f * cross(u, v);
    return v + q.value.w * t + cross(u, t);
}
inline float3 mul(const quaternion& q, const float3& v) {
    return rotate(q, v);
}

inline float3 forward(const quaternion& q) {
    return rotate(q, forward());
}
inline float3 up(const quaternion& q) {
    return rotate(q, up());
}
inline float3 right(const quaternion& q) {
    return rotate(q, right());
}

// Normalised linear interpolation along the shorter arc.
inline quaternion nlerp(const quaternion& a, const quaternion& b, float t) {
    const float4 target = dot(a, b) < 0.0f ? -b.value : b.value;
    return normalize(quaternion(a.value + (target - a.value) * t));
}
// Spherical interpolation along the shorter arc; falls back to nlerp when the two are within
// about 1.8 degrees, where the arc formula loses precision.
inline quaternion slerp(const quaternion& a, const quaternion& b, float t) {
    float d = dot(a, b);
    float4 target = b.value;
    if (d < 0.0f) {
        d = -d;
        target = -target;
    }
    if (d >= 0.9995f) return nlerp(a, quaternion(target), t);
    const float theta = std::acos(d);
    const float invSin = 1.0f / std::sqrt(1.0f - d * d);
    return quaternion(a.value * (std::sin(theta * (1.0f - t)) * invSin) +
                      target * (std::sin(theta * t) * invSin));
}

// The smallest rotation angle between two orientations, in [0, pi].
inline float angle(const quaternion& a, const quaternion& b) {
    const float d = std::min(std::abs(dot(normalize(a), normalize(b))), 1.0f);
    return 2.0f * std::acos(d);
}

// The inverse of quaternion::Euler: angles (x, y, z) for z-then-x-then-y order. x is in
// [-pi/2, pi/2]; at that limit (gimbal lock) z is reported as 0 and y carries the rest.
float3 ToEuler(const quaternion& q);

float3x3 RotationMatrix(const quaternion& q);
// Translation, then rotation, then scale applied to a point last to first: T * R * S.
float4x4 TRS(const float3& translation, const quaternion& rotation, const float3& scale);
inline float4x4 RT(const quaternion& rotation, const float3& translation) {
    return TRS(translation, rotation, float3(1.0f));
}
// The rotation part of an affine matrix; scale is divided out of each axis.
quaternion rotation(const float4x4& m);

}  // namespace math

// ---- definitions ----

inline quaternion::quaternion(const float3x3& m) {
    // Element (row r, column c) is m[c][r].
    const float m00 = m[0][0], m11 = m[1][1], m22 = m[2][2];
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        value = float4((m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s);
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        value = float4(0.25f * s, (m[1][0] + m[0][1]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s);
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        value = float4((m[1][0] + m[0][1]) / s, 0.25f * s, (m[2][1] + m[1][2]) / s, (m[2][0] - m[0][2]) / s);
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        value = float4((m[2][0] + m[0][2]) / s, (m[2][1] + m[1][2]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s);
    }
    value = math::normalize(value);
}

inline quaternion quaternion::Euler(const float3& xyz) {
    return math::mul(RotateY(xyz.y), math::mul(RotateX(xyz.x), RotateZ(xyz.z)));
}

inline quaternion quaternion::LookRotation(const float3& forward, const float3& up) {
    const float3 z = forward;
    const float3 x = math::normalize(math::cross(up, z));
    const float3 y = math::cross(z, x);
    return quaternion(float3x3(x, y, z));
}

inline quaternion quaternion::LookRotationSafe(const float3& forward, const float3& up) {
    const float3 z = math::normalizesafe(forward);
    const float3 x = math::cross(math::normalizesafe(up), z);
    // Below this the right axis is noise: zero input, or forward within ~0.06 degrees of up.
    if (math::lengthsq(x) < 1e-12f) return identity();
    return LookRotation(z, math::cross(z, math::normalize(x)));
}

namespace math {

inline float3 ToEuler(const quaternion& q) {
    const float3x3 m = RotationMatrix(normalize(q));
    // For R = Ry * Rx * Rz: M12 = -sin x, M02/M22 = tan y, M10/M11 = tan z (M_rc = m[c][r]).
    const float sinX = clamp(-m[2][1], -1.0f, 1.0f);
    const float x = std::asin(sinX);
    if (std::abs(sinX) < 0.99999f) {
        return float3(x, std::atan2(m[2][0], m[2][2]), std::atan2(m[0][1], m[1][1]));
    }
    return float3(x, std::atan2(-m[0][2], m[0][0]), 0.0f);
}

inline float3x3 RotationMatrix(const quaternion& q) {
    const float x = q.value.x, y = q.value.y, z = q.value.z, w = q.value.w;
    const float3 c0(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w));
    const float3 c1(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w));
    const float3 c2(2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y));
    return float3x3(c0, c1, c2);
}

inline float4x4 TRS(const float3& translation, const quaternion& rotation, const float3& scale) {
    const float3x3 r = RotationMatrix(rotation);
    return float4x4(float4(r[0] * scale.x, 0.0f), float4(r[1] * scale.y, 0.0f), float4(r[2] * scale.z, 0.0f),
                    float4(translation, 1.0f));
}

inline quaternion rotation(const float4x4& m) {
    const float3x3 r(normalizesafe(float3(m[0])), normalizesafe(float3(m[1])), normalizesafe(float3(m[2])));
    return quaternion(r);
}

}  // namespace math
}  // namespace bm
