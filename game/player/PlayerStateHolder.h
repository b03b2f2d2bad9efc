// The animation state of a character. Its number, aim point and idle flag replicate so that remote
// clients rebuild inverse kinematics, weapon sockets and weapon visibility from them.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

// Numbered as on the wire (StateIndex); not the same numbering as the state manager's states.
enum class PlayerStates : int32_t {
    None = 0,
    Dance = 1,
    Attacker = 2,
    Victim = 3,
    Dead = 4,
    Sprint = 5,
    Crouch = 6,
    Relaod = 7,
    CrouchRelaod = 8,
    NotGrounded = 9,
    HookAttack = 10,
};

struct PlayerStateHolder {
    uint32_t StateIndex = 0;  // the number of PlayerCurrentState
    PlayerStates PlayerCurrentState = PlayerStates::None;
    bm::float3 playerAimPosition{};
    bool IsIdel = false;
};

// Remote clients need only the number; the enum stays with each side's own state handling.
BM_COMPONENT(PlayerStateHolder,
             BM_FIELD(StateIndex),
             BM_FIELD(PlayerCurrentState, bm::DontReplicate()),
             BM_FIELD(playerAimPosition),
             BM_FIELD(IsIdel));

}  // namespace game
