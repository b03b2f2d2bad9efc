// Movement and rotation helpers of the character package that game velocity controls and
// cameras call: ground and air moves, the variable-rate share of a parent's rotation, the turn
// toward a direction around up, and the vector operations they rest on.
#pragma once

#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

namespace bm::CharacterUtilities {

// 1 - e^(-sharpness * dt), clamped to [0, 1]: the share of the way toward a goal per update.
float SharpnessFactor(float sharpness, float deltaTime);

// `v` without its part along `normal` (any length).
float3 ProjectOnPlane(const float3& v, const float3& normal);
float3 NormalizeSafe(const float3& v);

// The direction along a surface whose normal is `surfaceNormal`, in the vertical plane of
// `direction` and `up`: what a move keeps when it turns onto a slope.
float3 TangentToSurface(const float3& direction, const float3& up, const float3& surfaceNormal);
// `v` turned onto the plane of `surfaceNormal` along `up`, its length kept.
float3 ReorientOnSlope(const float3& v, const float3& up, const float3& surfaceNormal);

// Rotation with +Z along forward and +Y as near up as it can be; up wins over forward. Identity
// for degenerate input.
glm::quat LookRotationSafe(const float3& forward, const float3& up);

// Moves `velocity` toward `targetVelocity` on the ground plane: both are first turned onto the
// plane of `groundNormal` along `groundingUp`, then the velocity follows with SharpnessFactor.
void InterpolatedGroundMove(float3& velocity, const float3& targetVelocity, float sharpness, float deltaTime,
                            const float3& groundingUp, const float3& groundNormal);

// Adds `acceleration` to `velocity` without letting the speed in the plane normal to
// `movementPlaneUp` pass `maxSpeed` through the addition; a planar speed already above the cap
// is kept (it may turn, but not grow).
void CappedAirMove(float3& velocity, const float3& acceleration, float maxSpeed, const float3& movementPlaneUp);

// The part of a fixed-step rotation that falls into a variable update of `deltaTime`.
glm::quat VariableRateShare(const glm::quat& fixedRateRotation, float deltaTime, float fixedStepLength);
// Applies that share to `rotation` (world-space rotation, applied first).
void AddVariableRateRotationFromFixedRateRotation(glm::quat& rotation, const glm::quat& fixedRateRotation, float deltaTime,
                                                  float fixedStepLength);

// Turns `rotation` toward a rotation whose forward is `direction` and whose up is `up`.
void SlerpTowardsDirectionAroundUp(glm::quat& rotation, float deltaTime, const float3& direction, const float3& up,
                                   float sharpness);

}  // namespace bm::CharacterUtilities
