// A scripted device set for tests and tools: presses keys, moves the mouse, plugs in pads and
// touches the screen through the same device state the platform writes, then steps frames of the
// action engine at a fixed rate. Also stands in for the platform's rumble and cursor lock.
#pragma once

#include "engine/input/InputBackend.h"
#include "engine/input/InputSystem.h"

#include <vector>

namespace bm {

class SyntheticDevices final : public InputBackend {
public:
    struct RumbleRequest {
        InputDeviceId gamepad = kNoInputDevice;
        float lowFrequency = 0.0f;
        float highFrequency = 0.0f;
        float seconds = 0.0f;
    };

    // Attaches a keyboard and a mouse, and becomes the system's backend.
    explicit SyntheticDevices(InputSystem& system, double frameSeconds = 1.0 / 60.0);
    ~SyntheticDevices() override;
    SyntheticDevices(const SyntheticDevices&) = delete;
    SyntheticDevices& operator=(const SyntheticDevices&) = delete;

    InputDevices& Devices() { return system_.Devices(); }

    void Press(Key key) { Devices().SetKey(key, true); }
    void Release(Key key) { Devices().SetKey(key, false); }
    void MoveMouse(float2 delta) { Devices().AddMouseDelta(delta); }
    void SetMousePosition(float2 position) { Devices().SetMousePosition(position); }
    // Wheel notches away from the player are positive; one notch scrolls 120.
    void ScrollWheel(float notches) { Devices().AddMouseScroll(float2(0.0f, notches * 120.0f)); }
    void Press(MouseButton button) { Devices().SetMouseButton(button, true); }
    void Release(MouseButton button) { Devices().SetMouseButton(button, false); }

    InputDeviceId ConnectGamepad(const std::string& name = "Gamepad", const std::string& displayName = {});
    InputDeviceId ConnectTouchscreen(const std::string& name = "Touchscreen");
    bool Disconnect(InputDeviceId device) { return Devices().RemoveDevice(device); }
    void Press(InputDeviceId gamepad, GamepadButton button) {
        Devices().SetGamepadButton(gamepad, button, true);
    }
    void Release(InputDeviceId gamepad, GamepadButton button) {
        Devices().SetGamepadButton(gamepad, button, false);
    }
    void SetStick(InputDeviceId gamepad, GamepadStick stick, float2 raw) {
        Devices().SetGamepadStick(gamepad, stick, raw);
    }
    void SetTrigger(InputDeviceId gamepad, GamepadTrigger trigger, float value) {
        Devices().SetGamepadTrigger(gamepad, trigger, value);
    }
    int BeginTouch(InputDeviceId screen, int64_t finger, float2 position) {
        return Devices().BeginTouch(screen, finger, position);
    }
    void MoveTouch(InputDeviceId screen, int64_t finger, float2 position) {
        Devices().MoveTouch(screen, finger, position);
    }
    void EndTouch(InputDeviceId screen, int64_t finger, float2 position) {
        Devices().EndTouch(screen, finger, position);
    }

    // Runs `frames` frames of the action engine, each `frameSeconds` after the one before.
    void Step(int frames = 1);
    // Enough frames to cover `seconds`.
    void StepFor(double seconds);
    double Time() const { return time_; }
    double FrameSeconds() const { return frameSeconds_; }

    bool Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds) override;
    bool SetCursorLocked(bool locked) override;
    const std::vector<RumbleRequest>& Rumbles() const { return rumbles_; }
    bool CursorLocked() const { return cursorLocked_; }

private:
    InputSystem& system_;
    double frameSeconds_;
    double time_ = 0.0;
    std::vector<RumbleRequest> rumbles_;
    bool cursorLocked_ = false;
};

}  // namespace bm
