// Conversions between the engine's math types and Bullet's; internal to the physics module.
#pragma once

#include "engine/physics/BodyTransform.h"

#include <LinearMath/btTransform.h>

#include <cmath>

namespace bm::physics_detail {

// Converts vectors, quaternions and poses both ways and tests floats for finiteness, with the pose
// overloads built from the vector and quaternion ones. Components are cast to float because
// Bullet's scalar may be double.
inline btVector3 ToBt(const float3& v) { return btVector3(v.x, v.y, v.z); }
inline float3 FromBt(const btVector3& v) { return float3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
// glm's constructor takes w first, Bullet's takes it last.
inline glm::quat FromBt(const btQuaternion& q) { return glm::quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }
inline btTransform ToBt(const BodyTransform& t) { return btTransform(ToBt(t.Rotation), ToBt(t.Position)); }
// Bullet stores the rotation as a matrix, so a quaternion may come back negated, which is the same
// rotation.
inline BodyTransform FromBt(const btTransform& t) { return {FromBt(t.getRotation()), FromBt(t.getOrigin())}; }

inline bool IsFinite(float v) { return std::isfinite(v); }
inline bool IsFinite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace bm::physics_detail
