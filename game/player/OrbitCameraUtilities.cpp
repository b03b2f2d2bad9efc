// Orbit camera geometry.
#include "game/player/OrbitCameraUtilities.h"

#include "engine/character/CharacterUtilities.h"
#include "engine/ecs/Transforms.h"
#include "game/player/CameraTarget.h"

#include <cmath>

namespace game::OrbitCameraUtilities {

using namespace bm;

// Works out where an orbit camera's target is and how the camera sits around it. The two lookups
// try the CameraTarget entity first and fall back to the character, one from local transforms and
// the other from the LocalToWorld matrices. The remaining functions build on each other: an
// upright rotation, pitch added to it, then a position behind the target along the resulting
// forward.
bool TryGetCameraTargetSimulationWorldTransform(World& world, Entity character, float4x4& worldTransform) {
    worldTransform = float4x4(1.0f);
    if (world.HasComponent<CameraTarget>(character)) {
        const Entity target = world.GetComponent<CameraTarget>(character).TargetEntity;
        if (world.HasComponent<LocalTransform>(target)) {
            worldTransform = ComputeWorldTransformMatrix(world, target);
            return true;
        }
    }
    // Also reached when the character has a CameraTarget whose entity has no LocalTransform.
    if (!world.HasComponent<LocalTransform>(character)) return false;
    const LocalTransform& t = world.GetComponent<LocalTransform>(character);
    worldTransform = LocalTransform::FromPositionRotation(t.Position, t.Rotation).ToMatrix();
    return true;
}

bool TryGetCameraTargetInterpolatedWorldTransform(const ComponentLookup<CameraTarget>& targets, const ComponentLookup<LocalToWorld>& transforms,
                                                  const Entity character, float4x4& worldTransform) {
    if (const CameraTarget* target = targets.TryGet(character)) {
        if (const LocalToWorld* drawn = transforms.TryGet(target->TargetEntity)) {
            worldTransform = drawn->Value;
            return true;
        }
    }
    const LocalToWorld* drawn = transforms.TryGet(character);
    if (drawn == nullptr) return false;
    worldTransform = drawn->Value;
    return true;
}

glm::quat CreateRotationWithUpPriority(const float3& up, const float3& forward) {
    float3 f = forward;
    if (std::abs(glm::dot(up, f)) == 1.0f) f = float3(0.0f, 0.0f, 1.0f);
    // Removing the part of forward that lies along up lets the rotation keep up exact and bend
    // only forward.
    f = CharacterUtilities::NormalizeSafe(CharacterUtilities::ProjectOnPlane(f, up));
    return CharacterUtilities::LookRotationSafe(f, up);
}

glm::quat CalculateCameraRotation(const float3& targetUp, const float3& planarForward, float pitchAngleDegrees) {
    const glm::quat pitch = glm::angleAxis(glm::radians(pitchAngleDegrees), float3(1.0f, 0.0f, 0.0f));
    // Pitch is on the right, so it turns about the camera's own X axis; positive angles look down.
    return CreateRotationWithUpPriority(targetUp, planarForward) * pitch;
}

float3 CalculateCameraPosition(const float3& targetPosition, const glm::quat& cameraRotation, float distance) {
    // With up +Y, planar forward +Z, pitch 30 and distance 5, forward is about (0, -0.5, 0.87),
    // which puts the camera 2.5 above and 4.33 behind the target.
    return targetPosition - (cameraRotation * float3(0.0f, 0.0f, 1.0f)) * distance;
}

}  // namespace game::OrbitCameraUtilities
