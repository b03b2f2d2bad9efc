// The character package's movement and rotation helpers.
#include "engine/character/CharacterUtilities.h"

#include <algorithm>
#include <cmath>

namespace bm::CharacterUtilities {

// The exponential makes the result independent of how time is cut up: two updates of half the
// length leave the same remainder as one full update. Sharpness 15 at 1/60 s gives 1 - e^-0.25,
// about 0.22 of the way.
float SharpnessFactor(float sharpness, float deltaTime) {
    const float f = 1.0f - std::exp(-sharpness * deltaTime);
    // A product that overflows or is not a number, such as infinite sharpness times zero time,
    // counts as having arrived.
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 1.0f;
}

float3 ProjectOnPlane(const float3& v, const float3& normal) {
    const float n2 = glm::dot(normal, normal);
    // A zero normal defines no plane, and this return also keeps the division below away from
    // zero.
    if (n2 <= 0.0f) return v;
    return v - normal * (glm::dot(v, normal) / n2);
}

float3 NormalizeSafe(const float3& v) {
    const float l2 = glm::dot(v, v);
    // Lengths up to 1e-10 give a zero vector instead of a huge or undefined one, so callers must
    // expect zero.
    return l2 > 1e-20f ? v / std::sqrt(l2) : float3(0.0f);
}

float3 TangentToSurface(const float3& direction, const float3& up, const float3& surfaceNormal) {
    const float3 rightAxis = glm::cross(direction, up);
    // A direction along `up` has no side axis, so it is projected instead; if the surface is also
    // level, the result is zero.
    if (glm::dot(rightAxis, rightAxis) < 1e-12f) return NormalizeSafe(ProjectOnPlane(direction, surfaceNormal));
    return NormalizeSafe(glm::cross(surfaceNormal, rightAxis));
}

float3 ReorientOnSlope(const float3& v, const float3& up, const float3& surfaceNormal) {
    const float speed = glm::length(v);
    if (speed <= 0.0f) return v;
    return TangentToSurface(v / speed, up, surfaceNormal) * speed;
}

glm::quat LookRotationSafe(const float3& forward, const float3& up) {
    const quaternion q = quaternion::LookRotationSafe(forward, up);
    // This glm constructor takes w first.
    return glm::quat(q.value.w, q.value.x, q.value.y, q.value.z);
}

void InterpolatedGroundMove(float3& velocity, const float3& targetVelocity, float sharpness, float deltaTime,
                            const float3& groundingUp, const float3& groundNormal) {
    const float3 current = ReorientOnSlope(velocity, groundingUp, groundNormal);
    const float3 target = ReorientOnSlope(targetVelocity, groundingUp, groundNormal);
    velocity = glm::mix(current, target, SharpnessFactor(sharpness, deltaTime));
}

void CappedAirMove(float3& velocity, const float3& acceleration, float maxSpeed, const float3& movementPlaneUp) {
    const float3 planarBefore = ProjectOnPlane(velocity, movementPlaneUp);
    const float3 planarAdded = ProjectOnPlane(acceleration, movementPlaneUp);
    float3 planarAfter = planarBefore + planarAdded;
    // With a cap of 10, 8 + 5 is cut from 13 to 10, while 15 + 5 is cut from 20 to 15.
    const float allowed = std::max(glm::length(planarBefore), maxSpeed);
    const float after = glm::length(planarAfter);
    if (after > allowed && after > 0.0f) planarAfter *= allowed / after;
    // The parts along `movementPlaneUp` are added back whole, so falling speed is never capped
    // here.
    velocity = planarAfter + (velocity - planarBefore) + (acceleration - planarAdded);
}

glm::quat VariableRateShare(const glm::quat& fixedRateRotation, float deltaTime, float fixedStepLength) {
    if (fixedStepLength <= 0.0f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // An update longer than the fixed step still takes no more than the one whole rotation.
    const float share = std::clamp(deltaTime / fixedStepLength, 0.0f, 1.0f);
    return glm::slerp(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), fixedRateRotation, share);
}

void AddVariableRateRotationFromFixedRateRotation(glm::quat& rotation, const glm::quat& fixedRateRotation, float deltaTime,
                                                  float fixedStepLength) {
    rotation = glm::normalize(VariableRateShare(fixedRateRotation, deltaTime, fixedStepLength) * rotation);
}

void SlerpTowardsDirectionAroundUp(glm::quat& rotation, float deltaTime, const float3& direction, const float3& up,
                                   float sharpness) {
    if (glm::dot(direction, direction) <= 0.0f) return;
    const float3 planar = ProjectOnPlane(direction, up);
    // A direction straight along `up` holds no heading, so the rotation stays as it was.
    if (glm::dot(planar, planar) < 1e-12f) return;
    const glm::quat target = LookRotationSafe(planar, up);
    rotation = glm::normalize(glm::slerp(rotation, target, SharpnessFactor(sharpness, deltaTime)));
}

}  // namespace bm::CharacterUtilities
