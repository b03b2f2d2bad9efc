// The values the character animation parameters last received, one field per parameter, for
// animators outside the entity world.
#pragma once

#include <cstdint>

namespace game {

struct InputStateData {
    float Speed = 0.0f;
    bool Jump = false;
    bool Grounded = false;
    bool Crouch = false;
    float InputX = 0.0f;
    float InputY = 0.0f;
    bool IsIdle = false;
    bool FreeFall = false;  // mirrors "IsAiming"
    float MotionSpeed = 0.0f;
    bool IsShooting = false;
    bool Sprint = false;
    bool IsDancing = false;
    float DanceIndex = 0.0f;
    bool IsAttecking = false;
    bool IsVictim = false;
    float FinisherIndex = 0.0f;
    bool IsDead = false;
    int32_t CombinedStates = 0;
    bool HookAttack = false;
};

}  // namespace game
