// Aim point to target point and weapon socket, in the character's own space.
#include "game/player/AnimatorTargetUtilities.h"

#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"

#include <algorithm>
#include <cmath>

namespace game {

float AnimatorTargetUtilities::SocketHeight(const bm::quaternion& aimRotation, uint32_t stateIndex, bool isIdle) {
    const float theta = static_cast<float>(std::asin(static_cast<double>(aimRotation.value.x))) * kRadiansToDegrees;
    // A not-a-number angle counts as the top of the range.
    const float clamped = std::isnan(theta) ? kMaxPitch : std::min(theta, kMaxPitch);
    const float t = clamped < kMinPitch ? 0.0f : (clamped - kMinPitch) / kPitchSpan;
    float a = 1.72f;
    float b = 0.9f;
    if (stateIndex == static_cast<uint32_t>(PlayerStates::Crouch)) {
        a = isIdle ? 0.85f : 1.0f;
        b = isIdle ? 0.6f : 0.98f;
    }
    return a + (b - a) * t;
}

void AnimatorTargetUtilities::AimCharacter(bm::World& world, bm::Entity character, const bm::float3& aimPoint) {
    const ThirdPersonCharacterComponent& component = world.GetComponent<ThirdPersonCharacterComponent>(character);
    const bm::Entity targetPoint = component.AnimatorTargetPoint;
    if (targetPoint.IsNull() || !world.Exists(targetPoint)) return;
    if (!world.HasComponent<bm::LocalTransform>(targetPoint)) return;
    if (!world.HasComponent<bm::LocalToWorld>(character)) return;

    const glm::mat4 worldToCharacter = glm::inverse(world.GetComponent<bm::LocalToWorld>(character).Value);
    const bm::float3 local = bm::float3(worldToCharacter * glm::vec4(aimPoint, 1.0f));
    world.GetComponentRW<bm::LocalTransform>(targetPoint).Position = local + component.CharacterAimOffset;

    const bm::Entity socket = component.WeaponSocketEntity;
    if (socket.IsNull() || !world.Exists(socket) || !world.HasComponent<bm::LocalToWorld>(socket) ||
        !world.HasComponent<bm::LocalTransform>(socket))
        return;
    bm::LocalTransform& socketTransform = world.GetComponentRW<bm::LocalTransform>(socket);
    const bm::float3 s = socketTransform.Position;
    const bm::quaternion q = bm::quaternion::LookRotationSafe(local - s, bm::float3(0.0f, 1.0f, 0.0f));

    PlayerStateHolder state{};
    world.TryGetComponent(character, state);
    const float height = SocketHeight(q, state.StateIndex, state.IsIdel);
    socketTransform.Position = bm::float3(s.x, height, s.z);
    socketTransform.Rotation = glm::quat(q.value.w, q.value.x, q.value.y, q.value.z);
}

bm::float3 AnimatorTargetUtilities::OrbitCameraAimPoint(bm::World& world, bm::Entity character) {
    OwningPlayer owner;
    if (!world.TryGetComponent(character, owner) || !world.Exists(owner.Entity)) return bm::float3(0.0f);
    ThirdPersonPlayer player;
    if (!world.TryGetComponent(owner.Entity, player) || !world.Exists(player.ControlledCamera)) return bm::float3(0.0f);
    OrbitCamera camera;
    if (!world.TryGetComponent(player.ControlledCamera, camera)) return bm::float3(0.0f);
    return camera.ForwardDirection;
}

}  // namespace game
