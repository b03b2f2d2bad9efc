// The orbit camera's geometry, shared with the control step: where the camera's target is in the
// simulation and as rendered, the camera rotation from up, planar forward and pitch, and the
// camera position at a distance behind the target.
#pragma once

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/math/Math.h"
#include "game/player/CameraTarget.h"

#include <glm/gtc/quaternion.hpp>

namespace game::OrbitCameraUtilities {

// The target's world matrix from local transforms through its parents (CameraTarget first,
// then the character's own pose); false and the identity without either.
bool TryGetCameraTargetSimulationWorldTransform(bm::World& world, bm::Entity character, bm::float4x4& worldTransform);
// The rendered world transform of CameraTarget's entity, else the character's; false without.
// Through lookups, so the cameras' workers can ask it side by side.
bool TryGetCameraTargetInterpolatedWorldTransform(const bm::ComponentLookup<CameraTarget>& targets,
                                                  const bm::ComponentLookup<bm::LocalToWorld>& transforms, bm::Entity character,
                                                  bm::float4x4& worldTransform);

// Rotation with +Y along `up` and +Z as near `forward` as it can be; a forward parallel to up
// is replaced by world forward first.
glm::quat CreateRotationWithUpPriority(const bm::float3& up, const bm::float3& forward);
glm::quat CalculateCameraRotation(const bm::float3& targetUp, const bm::float3& planarForward, float pitchAngleDegrees);
bm::float3 CalculateCameraPosition(const bm::float3& targetPosition, const glm::quat& cameraRotation, float distance);

}  // namespace game::OrbitCameraUtilities
