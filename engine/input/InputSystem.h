// The action engine: owns the device state, evaluates every enabled action of every live asset
// once per frame (step 1 of the frame, after the platform's events), then raises the callbacks.
#pragma once

#include "engine/input/InputAction.h"
#include "engine/input/InputBackend.h"
#include "engine/input/InputDevices.h"

#include <memory>
#include <vector>

namespace bm {

class InputActionAsset;

class InputSystem {
public:
    InputSystem() = default;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    InputDevices& Devices() { return devices_; }
    const InputDevices& Devices() const { return devices_; }

    // Evaluates the frame at engine time `now`: actions first, all of them, then their callbacks
    // in asset, action and phase order, then the frame's deltas are cleared. A callback may
    // enable, disable or destroy other assets; callbacks of what it disabled or destroyed are
    // dropped. An asset must not be destroyed from one of its own callbacks.
    void Update(double now);
    double Now() const { return now_; }

    // The platform source that can rumble pads and lock the cursor; null for none.
    void SetBackend(InputBackend* backend) { backend_ = backend; }
    bool Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds);
    bool SetCursorLocked(bool locked);
    bool CursorLocked() const { return cursorLocked_; }

    // Asset side.
    void Register(InputActionAsset* asset);
    void Unregister(InputActionAsset* asset);

private:
    struct Pending {
        std::shared_ptr<bool> assetAlive;
        PendingInputCallback callback;
    };

    InputDevices devices_;
    std::vector<InputActionAsset*> assets_;
    InputBackend* backend_ = nullptr;
    bool cursorLocked_ = false;
    double now_ = 0.0;
};

}  // namespace bm
