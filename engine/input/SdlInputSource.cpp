// SDL2 events to device state.
#include "engine/input/SdlInputSource.h"

#include "engine/core/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace bm {

namespace {

// Feeds SDL events into the engine's device state and carries rumble and cursor-lock requests back
// to SDL. Each event enters through HandleEvent, is translated by the small mapping functions
// here, and is written to the InputDevices of the input system. Controllers are tracked in a list
// that ties SDL's instance id to the engine's device id: events look a pad up by the first, rumble
// by the second. Touchscreens get a device when their first finger event arrives. The source is
// the system's backend from construction to destruction, so the input system must outlive it.
std::optional<GamepadButton> PositionOf(uint8_t button) {
    // SDL names controller buttons by the positions of an Xbox pad, so A is the south button.
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return GamepadButton::South;
        case SDL_CONTROLLER_BUTTON_B:
            return GamepadButton::East;
        case SDL_CONTROLLER_BUTTON_X:
            return GamepadButton::West;
        case SDL_CONTROLLER_BUTTON_Y:
            return GamepadButton::North;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return GamepadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return GamepadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return GamepadButton::LeftStickPress;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return GamepadButton::RightStickPress;
        case SDL_CONTROLLER_BUTTON_START:
            return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_BACK:
            return GamepadButton::Select;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return GamepadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return GamepadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return GamepadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return GamepadButton::DpadRight;
        // Buttons without a counterpart, such as the guide button, are ignored by the caller.
        default:
            return std::nullopt;
    }
}

// The raw range is lopsided: 32767 gives exactly 1, but -32768 gives slightly less than -1, which
// the clamp brings back.
float AxisValue(int16_t raw) {
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

std::optional<MouseButton> MouseButtonOf(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        // Side buttons have no counterpart here, so their events change nothing.
        default:
            return std::nullopt;
    }
}

}  // namespace

SdlInputSource::SdlInputSource(InputSystem& system) : system_(system) {
    // Positions rather than printed labels, so Nintendo-style pads keep south as south.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // A failure is not fatal: the keyboard and mouse are still attached below, and OpenController
    // then does nothing.
    initialized_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
    if (!initialized_) Log::Error("[Input] SDL game controllers are unavailable: {0}", SDL_GetError());
    system_.Devices().AttachKeyboard();
    system_.Devices().AttachMouse();
    system_.SetBackend(this);
}

SdlInputSource::~SdlInputSource() {
    // The backend is withdrawn first, so the system no longer points at this object while the pads
    // are taken down. Controllers have to be closed before their subsystem is shut down.
    system_.SetBackend(nullptr);
    while (!pads_.empty()) CloseController(pads_.back().instanceId);
    // SDL counts initialisations, so only a successful one may be given back; otherwise another
    // user's reference would be released.
    if (initialized_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

// The pointer leads into pads_, so it must not be kept across opening or closing a controller.
SdlInputSource::OpenPad* SdlInputSource::FindPad(int32_t instanceId) {
    for (OpenPad& pad : pads_) {
        if (pad.instanceId == instanceId) return &pad;
    }
    return nullptr;
}

InputDeviceId SdlInputSource::GamepadDevice(int32_t instanceId) const {
    for (const OpenPad& pad : pads_) {
        if (pad.instanceId == instanceId) return pad.device;
    }
    return kNoInputDevice;
}

void SdlInputSource::OpenController(int deviceIndex) {
    if (!initialized_) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        Log::Warning("[Input] Cannot open game controller {0}: {1}", deviceIndex, SDL_GetError());
        return;
    }
    // The device index is only a position in SDL's current list and can shift as pads come and go.
    // The instance id stays the same for as long as the pad is connected, and later events carry
    // it.
    const int32_t instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // SDL reports pads present at start-up once more; the second open only adds a reference.
    if (FindPad(instanceId)) {
        SDL_GameControllerClose(controller);
        return;
    }
    const char* name = SDL_GameControllerName(controller);
    // SDL may have no name for a controller and return null, which a std::string must not be built
    // from.
    const std::string text = name ? name : "Gamepad";
    OpenPad pad;
    pad.controller = controller;
    pad.instanceId = instanceId;
    pads_.push_back(pad);
    // The device exists before anyone hears of it, so listeners can already read it.
    pads_.back().device = system_.Devices().AddGamepad(text, text);
}

void SdlInputSource::CloseController(int32_t instanceId) {
    const auto it = std::find_if(pads_.begin(), pads_.end(),
                                 [instanceId](const OpenPad& p) { return p.instanceId == instanceId; });
    // An id that is not open is ignored, for instance the removal of a controller that could not
    // be opened.
    if (it == pads_.end()) return;
    // Copied because the erase destroys the entry while its handle and device id are still needed.
    // The pad has left the list before RemoveDevice runs, so GamepadDevice no longer finds it by
    // then.
    const OpenPad pad = *it;
    pads_.erase(it);
    SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
    system_.Devices().RemoveDevice(pad.device);
}

// Gives each SDL touch id one device, created on first use. Entries are not removed, so later
// touches on the same screen keep the same device.
InputDeviceId SdlInputSource::Touchscreen(int64_t touchId) {
    const auto it = touchscreens_.find(touchId);
    if (it != touchscreens_.end()) return it->second;
    const InputDeviceId device = system_.Devices().AddTouchscreen("Touchscreen");
    touchscreens_.emplace(touchId, device);
    return device;
}

float2 SdlInputSource::TouchPosition(uint32_t windowId, float x, float y) const {
    float2 size = touchSurface_;
    // A window id of 0, or one SDL no longer knows, leaves the size set with SetTouchSurfaceSize.
    if (SDL_Window* window = windowId != 0 ? SDL_GetWindowFromID(windowId) : nullptr) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        // A window reporting a zero size would collapse all touches onto one edge, so the fallback
        // size is kept.
        if (w > 0 && h > 0) size = float2(static_cast<float>(w), static_cast<float>(h));
    }
    // On an 800 by 600 window, (0.5, 0.25) becomes (400, 150).
    return float2(x * size.x, y * size.y);
}

// The result tells whether the event type is an input type, not whether anything changed: an event
// from an unknown pad or an unmapped button still returns true.
bool SdlInputSource::HandleEvent(const SDL_Event& event) {
    InputDevices& devices = system_.Devices();
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The scancode is used as the Key without a table, because both follow the same
            // numbering. SDL's key repeats arrive as further SDL_KEYDOWN events and set the key
            // down again.
            devices.SetKey(static_cast<Key>(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
            return true;
        case SDL_MOUSEMOTION:
            // Touches also arrive as synthesised mouse events; they are read as touches instead.
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            // SDL's y grows downward, so the delta is negated to grow upward: moving 5 pixels down
            // adds -5. The position below keeps SDL's direction.
            devices.AddMouseDelta(
                float2(static_cast<float>(event.motion.xrel), -static_cast<float>(event.motion.yrel)));
            devices.SetMousePosition(
                float2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            if (const auto button = MouseButtonOf(event.button.button)) {
                devices.SetMouseButton(*button, event.type == SDL_MOUSEBUTTONDOWN);
            }
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
            // With flipped scrolling SDL reports the opposite sign, and the factor turns it back.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // One notch counts as 120, and the precise values keep fractions of a notch: 0.5
            // scrolls 60.
            devices.AddMouseScroll(float2(event.wheel.preciseX, event.wheel.preciseY) * (120.0f * flip));
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // For this event, which is a device index; for the removal below it is an instance id.
            // The two must not be swapped.
            OpenController(event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            CloseController(event.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Looks the pad up by instance id, so a button event from a controller that is not
            // open is dropped.
            if (const OpenPad* pad = FindPad(event.cbutton.which)) {
                if (const auto button = PositionOf(event.cbutton.button)) {
                    devices.SetGamepadButton(pad->device, *button, event.type == SDL_CONTROLLERBUTTONDOWN);
                }
            }
            return true;
        case SDL_CONTROLLERAXISMOTION: {
            // Each event brings a single axis, while a stick is written as a pair. The pad
            // therefore remembers the last value of the other half in rawLeft and rawRight.
            OpenPad* pad = FindPad(event.caxis.which);
            if (!pad) return true;
            const float value = AxisValue(event.caxis.value);
            // SDL's stick y grows downward; the engine's grows upward.
            switch (event.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    pad->rawLeft.x = value;
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    pad->rawLeft.y = -value;
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTX:
                    pad->rawRight.x = value;
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    pad->rawRight.y = -value;
                    break;
                // SDL triggers run from 0 to 32767, so the value lies between 0 and 1. Returning
                // here skips the stick update, which a trigger does not affect.
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    devices.SetGamepadTrigger(pad->device, GamepadTrigger::Left, value);
                    return true;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    devices.SetGamepadTrigger(pad->device, GamepadTrigger::Right, value);
                    return true;
                default:
                    return true;
            }
            // Both sticks are written although one axis moved; the other simply repeats its last
            // known values.
            devices.SetGamepadStick(pad->device, GamepadStick::Left, pad->rawLeft);
            devices.SetGamepadStick(pad->device, GamepadStick::Right, pad->rawRight);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Any finger event can be the first from its screen, so each one goes through the
            // lookup that creates the device when needed.
            const InputDeviceId screen = Touchscreen(event.tfinger.touchId);
            const float2 position = TouchPosition(event.tfinger.windowID, event.tfinger.x, event.tfinger.y);
            if (event.type == SDL_FINGERDOWN) {
                devices.BeginTouch(screen, event.tfinger.fingerId, position);
            } else if (event.type == SDL_FINGERMOTION) {
                devices.MoveTouch(screen, event.tfinger.fingerId, position);
            } else {
                devices.EndTouch(screen, event.tfinger.fingerId, position);
            }
            return true;
        }
        default:
            return false;
    }
}

// Returns false both when no open pad has this device id and when SDL refuses, for instance
// because the pad has no motors.
bool SdlInputSource::Rumble(InputDeviceId gamepad, float lowFrequency, float highFrequency, float seconds) {
    for (const OpenPad& pad : pads_) {
        if (pad.device != gamepad) continue;
        // Expects strengths from 0 to 1, which fill the 16-bit range SDL takes: 0.5 becomes 32768
        // and 1 becomes 65535. A duration of 0.25 s becomes 250 ms.
        const auto strength = [](float v) { return static_cast<uint16_t>(std::lround(v * 65535.0f)); };
        const auto milliseconds = static_cast<uint32_t>(std::lround(seconds * 1000.0f));
        return SDL_GameControllerRumble(static_cast<SDL_GameController*>(pad.controller),
                                        strength(lowFrequency), strength(highFrequency), milliseconds) == 0;
    }
    return false;
}

bool SdlInputSource::SetCursorLocked(bool locked) {
    // Relative mode hides the cursor and keeps reporting motion, so mouse deltas go on arriving
    // while it is locked.
    if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) != 0) {
        Log::Warning("[Input] Cannot {0} the mouse cursor: {1}", locked ? "lock" : "unlock", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace bm
