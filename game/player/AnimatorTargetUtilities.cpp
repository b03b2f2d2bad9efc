// Aim point to target point and weapon socket, in the character's own space.
#include "game/player/AnimatorTargetUtilities.h"

#include "engine/ecs/ComponentLookup.h"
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

// Turns a world-space aim point into the position of a character's animation target and the pose
// of its weapon socket, both written as local transforms. The socket's new rotation is worked out
// first, and its pitch then sets the socket's height through SocketHeight. The overloads taking a
// world gather the components and pass them on to those taking Lookups, which do the work. Absent
// links or transforms end a step early and leave the remaining transforms as they were.
float AnimatorTargetUtilities::SocketHeight(const bm::quaternion& aimRotation, uint32_t stateIndex, bool isIdle) {
    // For a pure pitch, x is the sine of half the angle, so a 60 degree pitch has x = 0.5 and
    // gives theta = 30. The pitch limits are compared on that scale.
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
    // At t = 0.5 a standing character gets 1.72 - 0.82 * 0.5 = 1.31, and an idle crouching one
    // 0.85 - 0.25 * 0.5 = 0.725.
    return a + (b - a) * t;
}

// Only the local transforms are opened for writing; the other three lookups are read-only.
AnimatorTargetUtilities::Lookups::Lookups(bm::World& world)
    : Local(bm::GetComponentLookup<bm::LocalTransform>(world, false)),
      World(bm::GetComponentLookup<bm::LocalToWorld>(world, true)),
      Players(bm::GetComponentLookup<ThirdPersonPlayer>(world, true)),
      Cameras(bm::GetComponentLookup<OrbitCamera>(world, true)) {}

void AnimatorTargetUtilities::AimCharacter(bm::World& world, bm::Entity character, const bm::float3& aimPoint) {
    PlayerStateHolder state{};
    // The result is ignored on purpose: without the component the state keeps its initial values.
    world.TryGetComponent(character, state);
    AimCharacter(Lookups(world), character, world.GetComponent<ThirdPersonCharacterComponent>(character), state, aimPoint);
}

void AnimatorTargetUtilities::AimCharacter(const Lookups& lookups, bm::Entity character, const ThirdPersonCharacterComponent& component,
                                           const PlayerStateHolder& state, const bm::float3& aimPoint) {
    const bm::Entity targetPoint = component.AnimatorTargetPoint;
    if (targetPoint.IsNull()) return;
    bm::LocalTransform* targetTransform = lookups.Local.TryGet(targetPoint);
    if (targetTransform == nullptr) return;
    const bm::LocalToWorld* characterTransform = lookups.World.TryGet(character);
    if (characterTransform == nullptr) return;

    const glm::mat4 worldToCharacter = glm::inverse(characterTransform->Value);
    // The w of 1 makes the inverse matrix apply the character's position as well as its rotation.
    const bm::float3 local = bm::float3(worldToCharacter * glm::vec4(aimPoint, 1.0f));
    // The offset goes to the target point alone; the socket below aims at the plain local point.
    lookups.Local.GetRW(targetPoint).Position = local + component.CharacterAimOffset;

    const bm::Entity socket = component.WeaponSocketEntity;
    // The target point is already written here, so a character without a usable socket still gets
    // its aim target.
    if (socket.IsNull() || !lookups.World.HasComponent(socket) || !lookups.Local.HasComponent(socket)) return;
    bm::LocalTransform& socketTransform = lookups.Local.GetRW(socket);
    const bm::float3 s = socketTransform.Position;
    // The direction starts from the socket's position before its height changes, so the height set
    // below affects the next call's direction, not this one.
    const bm::quaternion q = bm::quaternion::LookRotationSafe(local - s, bm::float3(0.0f, 1.0f, 0.0f));

    const float height = SocketHeight(q, state.StateIndex, state.IsIdel);
    socketTransform.Position = bm::float3(s.x, height, s.z);
    // The glm constructor takes w first, unlike the x, y, z, w order often used elsewhere.
    socketTransform.Rotation = glm::quat(q.value.w, q.value.x, q.value.y, q.value.z);
}

bm::float3 AnimatorTargetUtilities::OrbitCameraAimPoint(bm::World& world, bm::Entity character) {
    OwningPlayer owner;
    if (!world.TryGetComponent(character, owner)) return bm::float3(0.0f);
    return OrbitCameraAimPoint(Lookups(world), owner);
}

// Follows the owner to its player, then to the controlled camera, and returns that camera's
// forward direction unchanged. A missing link gives the zero vector.
bm::float3 AnimatorTargetUtilities::OrbitCameraAimPoint(const Lookups& lookups, const OwningPlayer& owner) {
    const ThirdPersonPlayer* player = lookups.Players.TryGet(owner.Entity);
    if (player == nullptr) return bm::float3(0.0f);
    const OrbitCamera* camera = lookups.Cameras.TryGet(player->ControlledCamera);
    return camera != nullptr ? camera->ForwardDirection : bm::float3(0.0f);
}

}  // namespace game
