// What the action engine asks of the platform beyond events: rumble and the mouse cursor lock.
#pragma once

#include "engine/input/InputTypes.h"

namespace bm {

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Motor strengths 0..1 for `seconds`; false when the device cannot rumble.
    virtual bool Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds) = 0;
    // Locked: the cursor is hidden and held, and the mouse reports relative motion only.
    virtual bool SetCursorLocked(bool locked) = 0;
};

}  // namespace bm
