// Keeps an on/off flag per player state; switching one on first switches off what the rule table
// says conflicts with it, and every change is announced through OnStateChanged.
#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/scene/StaticEvent.h"
#include "game/player/StateRules.h"

#include <map>

namespace game {

class PlayerStateManager : public bm::Behaviour {
public:
    using StateChangedCallback = bm::StaticEvent<PlayerState, bool>;

    PlayerStateManager() { InitializeStates(); }

    void InitializeStates();
    void SetState(PlayerState state, bool isActive);
    bool IsStateActive(PlayerState state) const;

    StateChangedCallback OnStateChanged;
    const StateRules* stateRules = nullptr;  // the table asset; without it nothing is stored

private:
    std::map<PlayerState, bool> activeStates;
};

}  // namespace game
