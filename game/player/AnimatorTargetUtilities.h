// The aim work the three animator-target systems share: the target point follows the aim point
// in the character's space, and the weapon socket turns toward it, its height following the pitch.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace bm {
class World;
}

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

    // Places `character`'s target point at `aimPoint` (world space) and turns and lifts its weapon
    // socket. A character missing a link or a transform is passed over; the others are not affected.
    static void AimCharacter(bm::World& world, bm::Entity character, const bm::float3& aimPoint);

    // The look point of the orbit camera of the character's player, or the world origin while that
    // player or its camera is not in this world.
    static bm::float3 OrbitCameraAimPoint(bm::World& world, bm::Entity character);
};

}  // namespace game
