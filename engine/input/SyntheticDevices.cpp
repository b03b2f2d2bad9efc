// Scripted devices and fixed-step frames.
#include "engine/input/SyntheticDevices.h"

#include <cmath>

namespace bm {

// Drives the input system from a script: it attaches devices, acts as the backend and advances
// time in fixed steps. Time starts at the system's own clock, so the first step does not jump
// backwards. Rumble and cursor requests are recorded for later inspection, and the system must
// outlive this object.
SyntheticDevices::SyntheticDevices(InputSystem& system, double frameSeconds)
    : system_(system), frameSeconds_(frameSeconds), time_(system.Now()) {
    system_.Devices().AttachKeyboard();
    system_.Devices().AttachMouse();
    system_.SetBackend(this);
}

SyntheticDevices::~SyntheticDevices() {
    system_.SetBackend(nullptr);
}

InputDeviceId SyntheticDevices::ConnectGamepad(const std::string& name, const std::string& displayName) {
    return Devices().AddGamepad(name, displayName.empty() ? name : displayName);
}

InputDeviceId SyntheticDevices::ConnectTouchscreen(const std::string& name) {
    return Devices().AddTouchscreen(name);
}

void SyntheticDevices::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        // Time moves before the update, so the first frame already lies one step after the
        // starting time.
        time_ += frameSeconds_;
        system_.Update(time_);
    }
}

// Rounds up to whole frames: 0.41 s at 60 a second is 24.6 and runs 25, while 0 s runs none.
void SyntheticDevices::StepFor(double seconds) {
    // The small allowance keeps 0.4 s at 60 frames a second from rounding to 25 frames.
    Step(static_cast<int>(std::ceil(seconds / frameSeconds_ - 1e-6)));
}

bool SyntheticDevices::Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds) {
    const InputDeviceInfo* device = Devices().FindDevice(gamepad);
    // Unknown ids and devices that are not gamepads are refused and leave no record.
    if (!device || device->kind != InputDeviceKind::Gamepad) return false;
    rumbles_.push_back(RumbleRequest{gamepad, lowFrequency, highFrequency, seconds});
    return true;
}

bool SyntheticDevices::SetCursorLocked(bool locked) {
    cursorLocked_ = locked;
    return true;
}

}  // namespace bm
