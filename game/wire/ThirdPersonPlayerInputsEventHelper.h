// Event-count arithmetic of the player's input command: the five press counters grow from tick
// to tick as the client stores them, and are turned back into presses of one tick for the
// simulation. Unsigned wrap-around, so the sum and the difference undo each other at any count.
#pragma once

#include "game/player/ThirdPersonPlayerInputs.h"

namespace game {

struct ThirdPersonPlayerInputsEventHelper {
    static void IncrementEvents(ThirdPersonPlayerInputs& input, const ThirdPersonPlayerInputs& lastInput) {
        input.JumpPressed.Count += lastInput.JumpPressed.Count;
        input.ShootPressed.Count += lastInput.ShootPressed.Count;
        input.ShootReleased.Count += lastInput.ShootReleased.Count;
        input.GrenadePressed.Count += lastInput.GrenadePressed.Count;
        input.GrenadeReleased.Count += lastInput.GrenadeReleased.Count;
    }

    static void DecrementEvents(ThirdPersonPlayerInputs& input, const ThirdPersonPlayerInputs& prevInput) {
        input.JumpPressed.Count -= prevInput.JumpPressed.Count;
        input.ShootPressed.Count -= prevInput.ShootPressed.Count;
        input.ShootReleased.Count -= prevInput.ShootReleased.Count;
        input.GrenadePressed.Count -= prevInput.GrenadePressed.Count;
        input.GrenadeReleased.Count -= prevInput.GrenadeReleased.Count;
    }
};

}  // namespace game
