// The aim work the three animator-target systems share: the target point follows the aim point
// in the character's space, and the weapon socket turns toward it, its height following the pitch.
#pragma once

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/Transforms.h"
#include "engine/math/Math.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"

#include <cstdint>

namespace game {

struct AnimatorTargetUtilities {
    static constexpr float kLocalAimDistance = 10.0f;
    static constexpr float kRadiansToDegrees = 57.29578f;
    static constexpr float kMinPitch = -60.0f;
    static constexpr float kMaxPitch = 60.0f;
    static constexpr float kPitchSpan = 120.0f;

    // The socket height for a rotation toward the target: between the state's height at -60
    // degrees and at +60 degrees. Only the crouch state (6) has its own pair, split by idling.
    static float SocketHeight(const bm::quaternion& aimRotation, uint32_t stateIndex, bool isIdle);

    // What the aim work reads and writes, looked up by entity; safe to share between jobs that
    // write different target points and sockets.
    struct Lookups {
        explicit Lookups(bm::World& world);
        bm::ComponentLookup<bm::LocalTransform> Local;
        bm::ComponentLookup<bm::LocalToWorld> World;
        bm::ComponentLookup<ThirdPersonPlayer> Players;
        bm::ComponentLookup<OrbitCamera> Cameras;
    };

    // Places `character`'s target point at `aimPoint` (world space) and turns and lifts its weapon
    // socket. A character missing a link or a transform is passed over; the others are not affected.
    static void AimCharacter(bm::World& world, bm::Entity character, const bm::float3& aimPoint);
    // The same from the character's own component and state word; writes only its target point
    // and weapon socket.
    static void AimCharacter(const Lookups& lookups, bm::Entity character, const ThirdPersonCharacterComponent& component,
                             const PlayerStateHolder& state, const bm::float3& aimPoint);

    // The look point of the orbit camera of the character's player, or the world origin while that
    // player or its camera is not in this world.
    static bm::float3 OrbitCameraAimPoint(bm::World& world, bm::Entity character);
    static bm::float3 OrbitCameraAimPoint(const Lookups& lookups, const OwningPlayer& owner);
};

}  // namespace game
