// The networked input command of a player: one value per simulation tick goes from the owning
// client to the server. Presses are counters so that a press survives a lost command.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"
#include "engine/net/InputEvent.h"

#include <cstdint>

namespace game {

struct ThirdPersonPlayerInputs {
    bm::float2 MoveInput{};        // x right, y forward
    bm::float2 CameraLookInput{};  // x yaw, y pitch, in look units
    float CameraZoomInput = 0.0f;
    bm::InputEvent JumpPressed;
    bool ClimbPressed = false;
    bool IsClimbing = false;
    bm::InputEvent ShootPressed;
    bm::InputEvent ShootReleased;
    bool AimPressed = false;
    bool DashPressed = false;
    bool SprintHeld = false;
    bool CrouchHeld = false;
    bool SlidePressed = false;
    bool DanceHeld = false;
    int32_t DanceIndex = 0;
    bool AttackPerformed = false;
    bool ReloadPressed = false;
    bm::InputEvent GrenadePressed;
    bm::InputEvent GrenadeReleased;
};

// Every field travels, in this order, in the input command (not in snapshots).
BM_COMPONENT(ThirdPersonPlayerInputs,
             BM_FIELD(MoveInput),
             BM_FIELD(CameraLookInput),
             BM_FIELD(CameraZoomInput),
             BM_FIELD(JumpPressed),
             BM_FIELD(ClimbPressed),
             BM_FIELD(IsClimbing),
             BM_FIELD(ShootPressed),
             BM_FIELD(ShootReleased),
             BM_FIELD(AimPressed),
             BM_FIELD(DashPressed),
             BM_FIELD(SprintHeld),
             BM_FIELD(CrouchHeld),
             BM_FIELD(SlidePressed),
             BM_FIELD(DanceHeld),
             BM_FIELD(DanceIndex),
             BM_FIELD(AttackPerformed),
             BM_FIELD(ReloadPressed),
             BM_FIELD(GrenadePressed),
             BM_FIELD(GrenadeReleased));

}  // namespace game
