// The per-tick input of a weapon, fed from its holder's command or by a bot.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct WeaponControl {
    bool ReloadPressed = false;  // cleared when a reload starts
    bool ShootPressed = false;
    bool ShootReleased = false;
    bool AimHeld = false;
    uint32_t InterpolationDelay = 0;  // ticks the holder's view lags its command; rewinds raycast hits
};

// Each side refills the shooting input from the command every tick; only the pending reload
// request has to survive a correction.
BM_COMPONENT(WeaponControl,
             BM_FIELD(ReloadPressed),
             BM_FIELD(ShootPressed, bm::DontReplicate()),
             BM_FIELD(ShootReleased, bm::DontReplicate()),
             BM_FIELD(AimHeld, bm::DontReplicate()),
             BM_FIELD(InterpolationDelay, bm::DontReplicate()));

}  // namespace game
