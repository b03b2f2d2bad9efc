// The state of every attached device as the platform last reported it: keys, mouse, gamepads and
// touches. Platform sources (SDL, or the synthetic set in tests) write it between frames; the
// action engine reads it once per frame and then ends the frame, which clears the frame's deltas.
#pragma once

#include "engine/input/InputTypes.h"
#include "engine/input/Keys.h"
#include "engine/scene/StaticEvent.h"

#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace bm {

// A button that was pressed and released between two frames still counts as down for the frame.
struct ButtonState {
    bool down = false;
    bool latched = false;

    bool Actuated() const { return down || latched; }
    void Set(bool isDown) {
        if (isDown) latched = true;
        down = isDown;
    }
};

struct StickDeadZone {
    float min = 0.125f;  // below this a stick reads zero
    float max = 0.925f;  // from this on a stick reads full length
};

struct TouchState {
    int touchId = 0;       // unique per touchscreen, from 1; never reused while the device lives
    int64_t fingerId = 0;  // the platform's finger id
    float2 position{};     // surface pixels, top-left origin
    float2 delta{};        // movement this frame, y up
    float2 startPosition{};
    double startTime = 0.0;
    bool down = false;
    bool began = false;   // this frame
    bool ended = false;   // this frame
    bool tapped = false;  // this frame: ended within the tap time of its start
};

struct GamepadState {
    InputDeviceInfo info;
    std::array<ButtonState, static_cast<size_t>(GamepadButton::Count)> buttons{};
    float2 leftStick{};  // dead zone applied, y up
    float2 rightStick{};
    float leftTrigger = 0.0f;  // 0..1
    float rightTrigger = 0.0f;
};

struct TouchscreenState {
    InputDeviceInfo info;
    std::vector<TouchState> touches;  // down ones and those that ended this frame, in start order
    int nextTouchId = 1;
};

class InputDevices {
public:
    static constexpr double kTouchTapTime = 0.2;  // seconds

    InputDevices();
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    // Raised after a device was added, and after it was removed (it is no longer listed then).
    StaticEvent<const InputDeviceInfo&, InputDeviceChange> OnDeviceChange;

    std::vector<InputDeviceInfo> Devices() const;
    std::vector<InputDeviceInfo> Gamepads() const;
    const InputDeviceInfo* FindDevice(InputDeviceId id) const;

    // Keyboard and mouse are single devices; attaching twice does nothing.
    InputDeviceId AttachKeyboard(const std::string& name = "Keyboard");
    InputDeviceId AttachMouse(const std::string& name = "Mouse");
    InputDeviceId AddGamepad(const std::string& name, const std::string& displayName);
    InputDeviceId AddTouchscreen(const std::string& name);
    // Any kind; releases what the device held. False for an unknown id.
    bool RemoveDevice(InputDeviceId id);

    void SetKey(Key key, bool down);
    void AddMouseDelta(float2 delta);        // pixels, y up
    void SetMousePosition(float2 position);  // window pixels, top-left origin
    void AddMouseScroll(float2 scroll);      // 120 per wheel notch, y away from the player
    void SetMouseButton(MouseButton button, bool down);

    void SetGamepadButton(InputDeviceId gamepad, GamepadButton button, bool down);
    // Raw stick position in -1..1, y up; stored with the dead zone applied.
    void SetGamepadStick(InputDeviceId gamepad, GamepadStick stick, float2 raw);
    void SetGamepadTrigger(InputDeviceId gamepad, GamepadTrigger trigger, float value);
    void SetStickDeadZone(StickDeadZone deadZone) { deadZone_ = deadZone; }
    StickDeadZone DeadZone() const { return deadZone_; }
    static float2 ApplyDeadZone(float2 raw, StickDeadZone deadZone);

    // Touch positions in surface pixels, top-left origin. Returns the touch id (0 when unknown).
    int BeginTouch(InputDeviceId touchscreen, int64_t fingerId, float2 position);
    void MoveTouch(InputDeviceId touchscreen, int64_t fingerId, float2 position);
    void EndTouch(InputDeviceId touchscreen, int64_t fingerId, float2 position);

    // Engine time of the frame being gathered, for touch timing.
    void SetTime(double now) { now_ = now; }
    // Clears deltas, latches and ended touches once the frame has been read.
    void EndFrame();

    bool HasKeyboard() const { return keyboard_.id != kNoInputDevice; }
    bool HasMouse() const { return mouse_.id != kNoInputDevice; }
    InputDeviceId KeyboardId() const { return keyboard_.id; }
    InputDeviceId MouseId() const { return mouse_.id; }
    bool KeyActuated(Key key) const { return key < Keys::kCount && (keys_[key].Actuated()); }
    float2 MouseDelta() const { return mouseDelta_; }
    float2 MousePosition() const { return mousePosition_; }
    float2 MouseScroll() const { return mouseScroll_; }
    bool MouseButtonActuated(MouseButton button) const {
        return mouseButtons_[static_cast<size_t>(button)].Actuated();
    }
    const std::vector<GamepadState>& GamepadStates() const { return gamepads_; }
    const std::vector<TouchscreenState>& TouchscreenStates() const { return touchscreens_; }
    // The first touch still down, else the first that ended this frame; null without touches.
    static const TouchState* PrimaryTouch(const TouchscreenState& screen);

private:
    GamepadState* FindGamepad(InputDeviceId id);
    TouchscreenState* FindTouchscreen(InputDeviceId id);
    TouchState* FindTouch(TouchscreenState& screen, int64_t fingerId);
    InputDeviceId NextId() { return nextId_++; }
    void Raise(const InputDeviceInfo& info, InputDeviceChange change) { OnDeviceChange.Invoke(info, change); }

    InputDeviceId nextId_ = 1;
    double now_ = 0.0;
    StickDeadZone deadZone_;
    InputDeviceInfo keyboard_;
    InputDeviceInfo mouse_;
    std::array<ButtonState, Keys::kCount> keys_{};
    float2 mouseDelta_{};
    float2 mousePosition_{};
    float2 mouseScroll_{};
    std::array<ButtonState, static_cast<size_t>(MouseButton::Count)> mouseButtons_{};
    std::vector<GamepadState> gamepads_;
    std::vector<TouchscreenState> touchscreens_;
};

}  // namespace bm
