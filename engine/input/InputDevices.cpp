// Device state kept between platform events and the frame's action update.
#include "engine/input/InputDevices.h"

#include <algorithm>

namespace bm {

// Collects input reported between frames and keeps it readable until the frame ends. Every device
// takes its id from one rising counter; setters look up their target by that id, or use the single
// keyboard and mouse slots, and ignore input for a device that is not attached. Movement adds up
// and presses latch until EndFrame clears them, so EndFrame has to run after the frame was read.
// Adding or removing a device raises OnDeviceChange once the stored state is already up to date.
InputDevices::InputDevices() = default;

std::vector<InputDeviceInfo> InputDevices::Devices() const {
    std::vector<InputDeviceInfo> devices;
    if (HasKeyboard()) devices.push_back(keyboard_);
    if (HasMouse()) devices.push_back(mouse_);
    for (const GamepadState& pad : gamepads_) devices.push_back(pad.info);
    for (const TouchscreenState& screen : touchscreens_) devices.push_back(screen.info);
    return devices;
}

std::vector<InputDeviceInfo> InputDevices::Gamepads() const {
    std::vector<InputDeviceInfo> pads;
    for (const GamepadState& pad : gamepads_) pads.push_back(pad.info);
    return pads;
}

const InputDeviceInfo* InputDevices::FindDevice(InputDeviceId id) const {
    // An empty keyboard or mouse slot also holds kNoInputDevice, so without this test id 0 would
    // match an unattached keyboard. The pointer returned for other ids leads into this object's
    // own storage; for pads and touchscreens, adding or removing a device of that kind can
    // invalidate it.
    if (id == kNoInputDevice) return nullptr;
    if (keyboard_.id == id) return &keyboard_;
    if (mouse_.id == id) return &mouse_;
    for (const GamepadState& pad : gamepads_) {
        if (pad.info.id == id) return &pad.info;
    }
    for (const TouchscreenState& screen : touchscreens_) {
        if (screen.info.id == id) return &screen.info;
    }
    return nullptr;
}

InputDeviceId InputDevices::AttachKeyboard(const std::string& name) {
    if (HasKeyboard()) return keyboard_.id;
    keyboard_ = InputDeviceInfo{NextId(), InputDeviceKind::Keyboard, name, name};
    Raise(keyboard_, InputDeviceChange::Added);
    return keyboard_.id;
}

InputDeviceId InputDevices::AttachMouse(const std::string& name) {
    if (HasMouse()) return mouse_.id;
    mouse_ = InputDeviceInfo{NextId(), InputDeviceKind::Mouse, name, name};
    Raise(mouse_, InputDeviceChange::Added);
    return mouse_.id;
}

InputDeviceId InputDevices::AddGamepad(const std::string& name, const std::string& displayName) {
    GamepadState pad;
    pad.info = InputDeviceInfo{NextId(), InputDeviceKind::Gamepad, name, displayName};
    gamepads_.push_back(pad);
    Raise(pad.info, InputDeviceChange::Added);
    // Read from the local copy, because a callback that adds or removes pads may have moved or
    // erased the stored entry.
    return pad.info.id;
}

InputDeviceId InputDevices::AddTouchscreen(const std::string& name) {
    TouchscreenState screen;
    screen.info = InputDeviceInfo{NextId(), InputDeviceKind::Touchscreen, name, name};
    touchscreens_.push_back(screen);
    Raise(screen.info, InputDeviceChange::Added);
    return screen.info.id;
}

bool InputDevices::RemoveDevice(InputDeviceId id) {
    // Holds a copy of the identity, since the slot is reset or the entry erased before the
    // callback receives it.
    InputDeviceInfo removed;
    if (id == kNoInputDevice) return false;
    if (keyboard_.id == id) {
        removed = keyboard_;
        keyboard_ = {};
        // Keys held at this moment would otherwise stay down: SetKey ignores releases once no
        // keyboard is attached.
        keys_.fill({});
    } else if (mouse_.id == id) {
        removed = mouse_;
        mouse_ = {};
        mouseButtons_.fill({});
        mouseDelta_ = mouseScroll_ = float2(0.0f);
    } else if (auto pad = std::find_if(gamepads_.begin(), gamepads_.end(),
                                       [id](const GamepadState& p) { return p.info.id == id; });
               pad != gamepads_.end()) {
        removed = pad->info;
        gamepads_.erase(pad);
    } else if (auto screen = std::find_if(touchscreens_.begin(), touchscreens_.end(),
                                          [id](const TouchscreenState& s) { return s.info.id == id; });
               screen != touchscreens_.end()) {
        removed = screen->info;
        touchscreens_.erase(screen);
    } else {
        return false;
    }
    Raise(removed, InputDeviceChange::Removed);
    return true;
}

void InputDevices::SetKey(Key key, bool down) {
    if (key >= Keys::kCount || !HasKeyboard()) return;
    // A press and release within one frame leaves down false but latched true, so KeyActuated
    // still reports the key until EndFrame.
    keys_[key].Set(down);
}

void InputDevices::AddMouseDelta(float2 delta) {
    // Several motion events in one frame add up, while the position below simply takes the latest
    // value.
    if (HasMouse()) mouseDelta_ += delta;
}

void InputDevices::SetMousePosition(float2 position) {
    if (HasMouse()) mousePosition_ = position;
}

void InputDevices::AddMouseScroll(float2 scroll) {
    if (HasMouse()) mouseScroll_ += scroll;
}

void InputDevices::SetMouseButton(MouseButton button, bool down) {
    if (button >= MouseButton::Count || !HasMouse()) return;
    mouseButtons_[static_cast<size_t>(button)].Set(down);
}

GamepadState* InputDevices::FindGamepad(InputDeviceId id) {
    for (GamepadState& pad : gamepads_) {
        if (pad.info.id == id) return &pad;
    }
    return nullptr;
}

void InputDevices::SetGamepadButton(InputDeviceId gamepad, GamepadButton button, bool down) {
    GamepadState* pad = FindGamepad(gamepad);
    if (!pad || button >= GamepadButton::Count) return;
    pad->buttons[static_cast<size_t>(button)].Set(down);
}

// Works on the stick's length rather than on each axis, so the direction is kept. With the default
// 0.125 to 0.925, a raw (0.525, 0) gives (0.525 - 0.125) / 0.8 = 0.5, hence (0.5, 0).
float2 InputDevices::ApplyDeadZone(float2 raw, StickDeadZone deadZone) {
    const float length = std::sqrt(raw.x * raw.x + raw.y * raw.y);
    // The negated comparisons also send a NaN length to zero, and an empty or reversed range
    // returns here before it can become the divisor.
    if (!(length > deadZone.min) || !(deadZone.max > deadZone.min)) return float2(0.0f);
    // Rescaled so the stick's full travel past the dead zone still spans 0..1.
    const float scaled = (std::min(length, deadZone.max) - deadZone.min) / (deadZone.max - deadZone.min);
    return raw * (scaled / length);
}

void InputDevices::SetGamepadStick(InputDeviceId gamepad, GamepadStick stick, float2 raw) {
    GamepadState* pad = FindGamepad(gamepad);
    if (!pad) return;
    // The clamp bounds each axis, so a corner such as (1, 1) still has length 1.41; the dead zone
    // then brings it down to length 1.
    const float2 value = ApplyDeadZone(glm::clamp(raw, float2(-1.0f), float2(1.0f)), deadZone_);
    (stick == GamepadStick::Left ? pad->leftStick : pad->rightStick) = value;
}

void InputDevices::SetGamepadTrigger(InputDeviceId gamepad, GamepadTrigger trigger, float value) {
    GamepadState* pad = FindGamepad(gamepad);
    if (!pad) return;
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    (trigger == GamepadTrigger::Left ? pad->leftTrigger : pad->rightTrigger) = clamped;
}

TouchscreenState* InputDevices::FindTouchscreen(InputDeviceId id) {
    for (TouchscreenState& screen : touchscreens_) {
        if (screen.info.id == id) return &screen;
    }
    return nullptr;
}

// Only touches that are down match. One that ended this frame stays in the list with its finger
// id, and must not pick up the movement of a new touch by the same finger.
TouchState* InputDevices::FindTouch(TouchscreenState& screen, int64_t fingerId) {
    for (TouchState& touch : screen.touches) {
        if (touch.down && touch.fingerId == fingerId) return &touch;
    }
    return nullptr;
}

int InputDevices::BeginTouch(InputDeviceId touchscreen, int64_t fingerId, float2 position) {
    TouchscreenState* screen = FindTouchscreen(touchscreen);
    if (!screen) return 0;
    // A finger that went down twice without going up (a lost event) restarts as a new touch.
    if (TouchState* stale = FindTouch(*screen, fingerId)) {
        // The old touch is closed without tapped being set, so a lost release does not count as a
        // tap. It stays listed as ended until EndFrame.
        stale->down = false;
        stale->ended = true;
    }
    TouchState touch;
    touch.touchId = screen->nextTouchId++;
    touch.fingerId = fingerId;
    touch.position = touch.startPosition = position;
    // This is the time last given to SetTime, not the moment of the event, so tap lengths are
    // measured in frame times.
    touch.startTime = now_;
    touch.down = touch.began = true;
    screen->touches.push_back(touch);
    return touch.touchId;
}

void InputDevices::MoveTouch(InputDeviceId touchscreen, int64_t fingerId, float2 position) {
    TouchscreenState* screen = FindTouchscreen(touchscreen);
    if (!screen) return;
    TouchState* touch = FindTouch(*screen, fingerId);
    if (!touch) return;
    // Screen y grows downward; deltas are reported y up like the mouse's.
    touch->delta += float2(position.x - touch->position.x, touch->position.y - position.y);
    touch->position = position;
}

void InputDevices::EndTouch(InputDeviceId touchscreen, int64_t fingerId, float2 position) {
    TouchscreenState* screen = FindTouchscreen(touchscreen);
    if (!screen) return;
    TouchState* touch = FindTouch(*screen, fingerId);
    if (!touch) return;
    // The last stretch of movement goes into the delta before the touch stops being down, as
    // MoveTouch finds only down touches. It does not alter the list, so the pointer stays valid.
    MoveTouch(touchscreen, fingerId, position);
    touch->down = false;
    touch->ended = true;
    // Started at 1.00 and ended at 1.15, a touch lasted 0.15 and is a tap; ended at 1.30 it is
    // not. Distance moved plays no part.
    touch->tapped = now_ - touch->startTime <= kTouchTapTime;
}

const TouchState* InputDevices::PrimaryTouch(const TouchscreenState& screen) {
    for (const TouchState& touch : screen.touches) {
        if (touch.down) return &touch;
    }
    return screen.touches.empty() ? nullptr : &screen.touches.front();
}

void InputDevices::EndFrame() {
    // Only the latch is cleared; down stays, so a key still held keeps counting as actuated in the
    // next frame.
    for (ButtonState& key : keys_) key.latched = false;
    for (ButtonState& button : mouseButtons_) button.latched = false;
    mouseDelta_ = mouseScroll_ = float2(0.0f);
    for (GamepadState& pad : gamepads_) {
        for (ButtonState& button : pad.buttons) button.latched = false;
    }
    for (TouchscreenState& screen : touchscreens_) {
        // Ended touches go only now, so a touch that began and ended between two frames is still
        // seen once. The survivors keep their start order, on which PrimaryTouch relies.
        std::erase_if(screen.touches, [](const TouchState& touch) { return !touch.down; });
        for (TouchState& touch : screen.touches) {
            touch.delta = float2(0.0f);
            touch.began = false;
        }
    }
}

}  // namespace bm
