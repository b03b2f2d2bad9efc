// Control paths of action-map bindings ("<Keyboard>/w", "<Gamepad>/leftStick/up", "*/{Submit}"):
// resolving one into the device controls it names, reading those controls, naming them for prompts.
#pragma once

#include "engine/input/InputDevices.h"
#include "engine/input/InputTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

enum class ControlSource : uint8_t {
    KeyboardKey,
    MouseDelta,
    MouseScroll,
    MousePosition,
    MouseButton,
    GamepadButton,
    GamepadLeftStick,
    GamepadRightStick,
    GamepadDpad,
    GamepadLeftTrigger,
    GamepadRightTrigger,
    TouchDelta,
    TouchPosition,
    TouchPress,
    TouchTap,
};

// Which part of a vector control a path names; a direction reads 0..1.
enum class ControlComponent : uint8_t { Whole, X, Y, Up, Down, Left, Right };

struct ControlRef {
    ControlSource source = ControlSource::KeyboardKey;
    uint16_t index = 0;  // key scancode, mouse or gamepad button
    ControlComponent component = ControlComponent::Whole;
    bool anyTouch = false;  // every touch rather than the primary one

    InputDeviceKind DeviceKind() const;
};

struct ResolvedControlPath {
    // Empty for layouts this platform has no devices for (they are valid, but never actuate).
    std::vector<ControlRef> controls;
    std::string displayName;
};

// Empty with `whyNot` set for a malformed path, an unknown layout or a control a layout lacks.
std::optional<ResolvedControlPath> ResolveControlPath(std::string_view path, std::string& whyNot);

struct ControlReading {
    InputValue value;
    InputDeviceId device = kNoInputDevice;
};

// The strongest device of the control's kind; `allowedDevices` (if given) limits the devices read.
ControlReading ReadControl(const InputDevices& devices, const ControlRef& control,
                           const std::vector<InputDeviceId>* allowedDevices);

}  // namespace bm
