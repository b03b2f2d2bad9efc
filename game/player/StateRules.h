// A designer-made table of which player states switch off which others when they come on.
#pragma once

#include "game/player/PlayerState.h"

#include <vector>

namespace game {

struct StateConflict {
    PlayerState State = PlayerState::None;
    std::vector<PlayerState> ConflictingStates;
};

struct StateRules {
    std::vector<StateConflict> StateConflicts;
};

}  // namespace game
