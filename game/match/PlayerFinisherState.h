// The finishing-move flags of a character, replicated so that every client plays the same
// attacker and victim animation pair.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct PlayerFinisherState {
    bool IsPlayerVictim = false;
    bool IsPlayerAttecker = false;
    int32_t AnimationIndex = 0;  // 0 to 10, the same on attacker and victim
    bool IsInFinisherState = false;
    bool HookAttack = false;
};

BM_COMPONENT(PlayerFinisherState,
             BM_FIELD(IsPlayerVictim),
             BM_FIELD(IsPlayerAttecker),
             BM_FIELD(AnimationIndex),
             BM_FIELD(IsInFinisherState),
             BM_FIELD(HookAttack));

}  // namespace game
