// What the character is asked to do this tick, built from the input command by the control
// step on the server and the predicting client. Never sent: both sides rebuild it.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct ThirdPersonCharacterControl {
    bm::float3 MoveVector{};  // world space, on the ground plane, length at most 1
    bm::float3 RotationVector{};  // world-space direction to turn toward
    bm::float2 MoveAxisValue{};  // the raw move input; negative y is moving backward
    bool Jump = false;
    bool HasJumped = false;
    bool Sprint = false;
    bool Crouch = false;
    bool IsGrounded = false;  // copied from the body by each physics update
    bool IsShooting = false;
    bool IsDancing = false;
    int32_t DanceIndex = 0;
    bool IsAttackPerformed = false;
    bool IsAiming = false;
    bool IsReloading = false;
    bool IsGrenadeEquiped = false;
    bool IsInFinisherState = false;
};

BM_COMPONENT(ThirdPersonCharacterControl,
             BM_FIELD(MoveVector, bm::DontReplicate()),
             BM_FIELD(RotationVector, bm::DontReplicate()),
             BM_FIELD(MoveAxisValue, bm::DontReplicate()),
             BM_FIELD(Jump, bm::DontReplicate()),
             BM_FIELD(HasJumped, bm::DontReplicate()),
             BM_FIELD(Sprint, bm::DontReplicate()),
             BM_FIELD(Crouch, bm::DontReplicate()),
             BM_FIELD(IsGrounded, bm::DontReplicate()),
             BM_FIELD(IsShooting, bm::DontReplicate()),
             BM_FIELD(IsDancing, bm::DontReplicate()),
             BM_FIELD(DanceIndex, bm::DontReplicate()),
             BM_FIELD(IsAttackPerformed, bm::DontReplicate()),
             BM_FIELD(IsAiming, bm::DontReplicate()),
             BM_FIELD(IsReloading, bm::DontReplicate()),
             BM_FIELD(IsGrenadeEquiped, bm::DontReplicate()),
             BM_FIELD(IsInFinisherState, bm::DontReplicate()));

}  // namespace game
