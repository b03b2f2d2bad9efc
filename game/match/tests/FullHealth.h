// A character's health at the full, as the match's health and effect tests start from it.
#pragma once

#include "game/player/Health.h"

namespace game::testing {

inline Health FullHealth() {
    Health h;
    h.MaxHealth = h.CurrentHealth = h.LastUpdatedHealth = 100.0f;
    h.PlayerHealTime = 5.0f;
    h.IsShieldActivated = true;
    return h;
}

}  // namespace game::testing
