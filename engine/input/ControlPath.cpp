// Path grammar: "<Layout>/control[/part]" or "*/{Usage}"; controls are named as action maps spell them.
#include "engine/input/ControlPath.h"

#include <algorithm>
#include <array>

namespace bm {

namespace {

// Layouts the grammar recognises but has no resolver for. ResolveControlPath succeeds on these
// with a label and no controls, where a layout missing from both this list and its branches is an
// error.
constexpr std::array kUnsupportedLayouts = {std::string_view("MicroGamepad"),
                                            std::string_view("AndroidJoystick"), std::string_view("Joystick"),
                                            std::string_view("XRController"), std::string_view("Pen")};

// One row of the button table. name is compared exactly, including case, with the path's control
// part; displayName becomes the label of the resolved path.
struct NamedGamepadButton {
    std::string_view name;
    std::string_view displayName;
    GamepadButton button;
};

// Holds only plain buttons. D-pad directions are absent because they resolve as parts of a vector,
// "dpad/up", and the triggers are absent because they are analog sources with their own branch in
// ResolveGamepad.
constexpr std::array kGamepadButtons = {
    NamedGamepadButton{"buttonSouth", "Button South", GamepadButton::South},
    NamedGamepadButton{"buttonEast", "Button East", GamepadButton::East},
    NamedGamepadButton{"buttonWest", "Button West", GamepadButton::West},
    NamedGamepadButton{"buttonNorth", "Button North", GamepadButton::North},
    NamedGamepadButton{"leftShoulder", "Left Shoulder", GamepadButton::LeftShoulder},
    NamedGamepadButton{"rightShoulder", "Right Shoulder", GamepadButton::RightShoulder},
    NamedGamepadButton{"leftStickPress", "Left Stick Press", GamepadButton::LeftStickPress},
    NamedGamepadButton{"rightStickPress", "Right Stick Press", GamepadButton::RightStickPress},
    NamedGamepadButton{"start", "Start", GamepadButton::Start},
    NamedGamepadButton{"select", "Select", GamepadButton::Select},
};

// Cuts text at each separator and keeps empty pieces, so "a//b" gives "a", "", "b" and an empty
// text gives one empty piece. The result therefore has at least one element, which lets the
// resolvers read parts[0] without a size check. The pieces are views into text and are valid only
// while its characters live.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    while (true) {
        const size_t end = text.find(separator, begin);
        parts.push_back(
            text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) break;
        // With a trailing separator begin now equals text.size(). The next find returns npos and
        // substr yields an empty last piece, so "leftStick/" becomes "leftStick" and "", and the
        // empty part is then refused by ParseComponent.
        begin = end + 1;
    }
    return parts;
}

// The directions flag decides whether the half axes are accepted on top of x and y. Mouse delta
// and position pass false, so "delta/up" fails; scroll, the sticks and the d-pad pass true.
std::optional<ControlComponent> ParseComponent(std::string_view part, bool directions) {
    if (part == "x") return ControlComponent::X;
    if (part == "y") return ControlComponent::Y;
    if (!directions) return std::nullopt;
    if (part == "up") return ControlComponent::Up;
    if (part == "down") return ControlComponent::Down;
    if (part == "left") return ControlComponent::Left;
    if (part == "right") return ControlComponent::Right;
    return std::nullopt;
}

// Each suffix carries its own leading space so that it can be appended straight to a label: "Left
// Stick" plus " Up" gives "Left Stick Up". Whole adds nothing.
std::string ComponentSuffix(ControlComponent component) {
    switch (component) {
        case ControlComponent::Whole:
            return "";
        case ControlComponent::X:
            return " X";
        case ControlComponent::Y:
            return " Y";
        case ControlComponent::Up:
            return " Up";
        case ControlComponent::Down:
            return " Down";
        case ControlComponent::Left:
            return " Left";
        case ControlComponent::Right:
            return " Right";
    }
    return "";
}

// A vector control with an optional part: "leftStick", "leftStick/up", "delta/y".
bool ResolveVector(const std::vector<std::string_view>& parts, ControlSource source,
                   std::string_view displayName, bool directions, ResolvedControlPath& out) {
    if (parts.size() > 2) return false;
    // The index stays 0 because a vector source is identified by source alone; ReadControl uses
    // the index only for keys and buttons.
    ControlRef ref{source, 0, ControlComponent::Whole, false};
    if (parts.size() == 2) {
        const auto component = ParseComponent(parts[1], directions);
        // Leaves before out is touched, so a bad part adds neither a control nor a label.
        if (!component) return false;
        ref.component = *component;
    }
    out.controls.push_back(ref);
    out.displayName = std::string(displayName) + ComponentSuffix(ref.component);
    return true;
}

// The usage branches assign out.controls, replacing what was there, while the named-key branch
// appends. A caller that combines devices has to run this resolver first, as the "*" case of
// ResolveControlPath does.
bool ResolveKeyboard(const std::vector<std::string_view>& parts, ResolvedControlPath& out) {
    if (parts.size() != 1) return false;
    if (parts[0] == "{Submit}") {
        // One usage yields two controls, the main and the numpad Enter, under a single label.
        out.controls = {ControlRef{ControlSource::KeyboardKey, Keys::Enter},
                        ControlRef{ControlSource::KeyboardKey, Keys::NumpadEnter}};
        out.displayName = "Enter";
        return true;
    }
    if (parts[0] == "{Cancel}") {
        out.controls = {ControlRef{ControlSource::KeyboardKey, Keys::Escape}};
        out.displayName = "Esc";
        return true;
    }
    const auto key = FindKeyByControlName(parts[0]);
    if (!key) return false;
    out.controls.push_back(ControlRef{ControlSource::KeyboardKey, *key});
    out.displayName = KeyDisplayName(*key);
    return true;
}

// The vector controls are tested before the size check because they may carry a second part:
// "scroll/up" has two parts and is valid, while "leftButton/x" falls through to the check and is
// refused.
bool ResolveMouse(const std::vector<std::string_view>& parts, ResolvedControlPath& out) {
    const std::string_view control = parts[0];
    if (control == "delta") return ResolveVector(parts, ControlSource::MouseDelta, "Delta", false, out);
    if (control == "scroll") return ResolveVector(parts, ControlSource::MouseScroll, "Scroll", true, out);
    if (control == "position")
        return ResolveVector(parts, ControlSource::MousePosition, "Position", false, out);
    if (parts.size() != 1) return false;
    const std::array<std::pair<std::string_view, MouseButton>, 3> buttons = {
        std::pair{std::string_view("leftButton"), MouseButton::Left},
        std::pair{std::string_view("rightButton"), MouseButton::Right},
        std::pair{std::string_view("middleButton"), MouseButton::Middle}};
    // Parallel to buttons: names[i] labels buttons[i], so both arrays must keep the same order and
    // length.
    const std::array<std::string_view, 3> names = {"Left Button", "Right Button", "Middle Button"};
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].first != control) continue;
        // The button enum is stored as a plain index here and cast back to MouseButton in
        // ReadControl.
        out.controls.push_back(
            ControlRef{ControlSource::MouseButton, static_cast<uint16_t>(buttons[i].second)});
        out.displayName = std::string(names[i]);
        return true;
    }
    return false;
}

void AddGamepadButton(GamepadButton button, std::string_view displayName, ResolvedControlPath& out) {
    out.controls.push_back(ControlRef{ControlSource::GamepadButton, static_cast<uint16_t>(button)});
    if (out.displayName.empty()) out.displayName = std::string(displayName);
}

bool ResolveGamepad(const std::vector<std::string_view>& parts, ResolvedControlPath& out) {
    const std::string_view control = parts[0];
    if (control == "leftStick")
        return ResolveVector(parts, ControlSource::GamepadLeftStick, "Left Stick", true, out);
    if (control == "rightStick")
        return ResolveVector(parts, ControlSource::GamepadRightStick, "Right Stick", true, out);
    if (control == "dpad") return ResolveVector(parts, ControlSource::GamepadDpad, "D-Pad", true, out);
    // From here on a control has no parts. Sticks and the d-pad were handled above, since
    // "leftStick/up" has two.
    if (parts.size() != 1) return false;
    if (control == "leftTrigger" || control == "rightTrigger") {
        const bool left = control == "leftTrigger";
        out.controls.push_back(
            ControlRef{left ? ControlSource::GamepadLeftTrigger : ControlSource::GamepadRightTrigger});
        out.displayName = left ? "Left Trigger" : "Right Trigger";
        return true;
    }
    // The comma operator runs the void call and then returns true. Usages map to fixed buttons, so
    // "{Submit}" on its own resolves to the same control and label as "buttonSouth".
    if (control == "{Submit}") return AddGamepadButton(GamepadButton::South, "Button South", out), true;
    if (control == "{Cancel}") return AddGamepadButton(GamepadButton::East, "Button East", out), true;
    if (control == "{Back}") return AddGamepadButton(GamepadButton::Select, "Select", out), true;
    if (control == "{Menu}") return AddGamepadButton(GamepadButton::Start, "Start", out), true;
    for (const NamedGamepadButton& named : kGamepadButtons) {
        if (named.name == control) return AddGamepadButton(named.button, named.displayName, out), true;
    }
    return false;
}

// "delta", "position", "press", "primaryTouch/<c>", "touch*/<c>"; a touch's control is one of
// delta, position, press, tap.
bool ResolveTouchscreen(const std::vector<std::string_view>& parts, ResolvedControlPath& out) {
    // Set only for the "touch*" form, which makes ReadControl scan all touches of a screen. The
    // other forms leave it false and read the primary touch, so "press" and "primaryTouch/press"
    // resolve alike.
    bool anyTouch = false;
    std::string_view control = parts[0];
    if (parts[0] == "primaryTouch" || parts[0] == "touch*") {
        if (parts.size() != 2) return false;
        anyTouch = parts[0] == "touch*";
        control = parts[1];
    } else if (parts.size() != 1) {
        return false;
    }
    // Starts out as a delta reference, which is why the "delta" branch below sets only the label
    // while the others also replace the source.
    ControlRef ref{ControlSource::TouchDelta, 0, ControlComponent::Whole, anyTouch};
    if (control == "delta") {
        out.displayName = "Touch Delta";
    } else if (control == "position") {
        ref.source = ControlSource::TouchPosition;
        out.displayName = "Touch Position";
    } else if (control == "press") {
        ref.source = ControlSource::TouchPress;
        out.displayName = "Touch";
    } else if (control == "tap") {
        ref.source = ControlSource::TouchTap;
        out.displayName = "Tap";
    } else {
        return false;
    }
    out.controls.push_back(ref);
    return true;
}

// A pointer path fans out into one mouse control and one touch control, mouse first, so a single
// binding serves both devices. Parts are refused: "<Pointer>/delta/x" does not resolve.
bool ResolvePointer(const std::vector<std::string_view>& parts, ResolvedControlPath& out) {
    if (parts.size() != 1) return false;
    const std::string_view control = parts[0];
    if (control == "delta") {
        out.controls = {ControlRef{ControlSource::MouseDelta}, ControlRef{ControlSource::TouchDelta}};
        out.displayName = "Delta";
    } else if (control == "position") {
        out.controls = {ControlRef{ControlSource::MousePosition}, ControlRef{ControlSource::TouchPosition}};
        out.displayName = "Position";
    } else if (control == "press") {
        out.controls = {ControlRef{ControlSource::MouseButton, static_cast<uint16_t>(MouseButton::Left)},
                        ControlRef{ControlSource::TouchPress}};
        out.displayName = "Press";
    } else {
        return false;
    }
    return true;
}

// Reduces a vector to the requested component. Whole keeps both axes, X and Y keep their sign, and
// the four directions give only their own half, never negative. With v.y = -0.6, Y reads -0.6, Up
// reads 0 and Down reads 0.6. Positive y counts as up and positive x as right.
InputValue Component(float2 v, ControlComponent component) {
    switch (component) {
        case ControlComponent::Whole:
            return InputValue::Vector(v);
        case ControlComponent::X:
            return InputValue::Scalar(v.x);
        case ControlComponent::Y:
            return InputValue::Scalar(v.y);
        case ControlComponent::Up:
            return InputValue::Scalar(std::max(0.0f, v.y));
        case ControlComponent::Down:
            return InputValue::Scalar(std::max(0.0f, -v.y));
        case ControlComponent::Left:
            return InputValue::Scalar(std::max(0.0f, -v.x));
        case ControlComponent::Right:
            return InputValue::Scalar(std::max(0.0f, v.x));
    }
    return InputValue::Vector(v);
}

// A null list means no restriction, whereas an empty list admits no device at all. Callers must
// not swap one for the other.
bool Allowed(InputDeviceId id, const std::vector<InputDeviceId>* allowedDevices) {
    return !allowedDevices ||
           std::find(allowedDevices->begin(), allowedDevices->end(), id) != allowedDevices->end();
}

// Builds a stick-like vector from four buttons so that Component can treat the d-pad like a stick.
// Opposite buttons cancel: left and right together give x = 0. Diagonals are not normalised, so up
// with right gives (1, 1).
float2 Dpad(const GamepadState& pad) {
    const auto down = [&pad](GamepadButton b) {
        return pad.buttons[static_cast<size_t>(b)].Actuated() ? 1.0f : 0.0f;
    };
    return float2(down(GamepadButton::DpadRight) - down(GamepadButton::DpadLeft),
                  down(GamepadButton::DpadUp) - down(GamepadButton::DpadDown));
}

InputValue ReadGamepad(const GamepadState& pad, const ControlRef& control) {
    switch (control.source) {
        case ControlSource::GamepadButton:
            // The index is used on the button array without a bounds check, so it must come from a
            // GamepadButton value, as AddGamepadButton stores it.
            return InputValue::Scalar(pad.buttons[control.index].Actuated() ? 1.0f : 0.0f);
        case ControlSource::GamepadLeftStick:
            return Component(pad.leftStick, control.component);
        case ControlSource::GamepadRightStick:
            return Component(pad.rightStick, control.component);
        case ControlSource::GamepadDpad:
            return Component(Dpad(pad), control.component);
        case ControlSource::GamepadLeftTrigger:
            return InputValue::Scalar(pad.leftTrigger);
        case ControlSource::GamepadRightTrigger:
            return InputValue::Scalar(pad.rightTrigger);
        default:
            return {};
    }
}

// Takes just the source, since touch paths accept no axis part: delta and position come back as
// whole vectors, press and tap as 0 or 1.
InputValue ReadTouch(const TouchState& touch, ControlSource source) {
    switch (source) {
        case ControlSource::TouchDelta:
            return InputValue::Vector(touch.delta);
        case ControlSource::TouchPosition:
            return InputValue::Vector(touch.position);
        case ControlSource::TouchPress:
            // A touch flagged as began counts as pressed even if down is not set, so either flag
            // alone reads as 1.
            return InputValue::Scalar(touch.down || touch.began ? 1.0f : 0.0f);
        case ControlSource::TouchTap:
            return InputValue::Scalar(touch.tapped ? 1.0f : 0.0f);
        default:
            return {};
    }
}

// Keeps the stronger of two readings; the earlier one on a tie.
void KeepStronger(ControlReading& best, const InputValue& value, InputDeviceId device) {
    // The device check lets the first reading in even when its value is zero, so an idle device is
    // still reported as the source. Afterwards only a strictly greater magnitude replaces it.
    if (best.device == kNoInputDevice || value.Magnitude() > best.value.Magnitude())
        best = ControlReading{value, device};
}

}  // namespace

// Decides which branch of ReadControl handles a source. Sources not listed count as gamepad ones,
// so a new source for another device needs its own case here; otherwise it would be looked up on
// the pads.
InputDeviceKind ControlRef::DeviceKind() const {
    switch (source) {
        case ControlSource::KeyboardKey:
            return InputDeviceKind::Keyboard;
        case ControlSource::MouseDelta:
        case ControlSource::MouseScroll:
        case ControlSource::MousePosition:
        case ControlSource::MouseButton:
            return InputDeviceKind::Mouse;
        case ControlSource::TouchDelta:
        case ControlSource::TouchPosition:
        case ControlSource::TouchPress:
        case ControlSource::TouchTap:
            return InputDeviceKind::Touchscreen;
        default:
            return InputDeviceKind::Gamepad;
    }
}

// Splits the path at its first slash into device and control, then hands the control parts to the
// resolver for that layout. For "<Gamepad>/leftStick/up" the device is "<Gamepad>" and the parts
// are "leftStick" and "up". whyNot is written only when nullopt is returned; on success it keeps
// its old content.
std::optional<ResolvedControlPath> ResolveControlPath(std::string_view path, std::string& whyNot) {
    const size_t slash = path.find('/');
    // Also catches a path that ends at its first slash, such as "<Mouse>/", before Split could
    // turn it into one empty part.
    if (slash == std::string_view::npos || slash + 1 >= path.size()) {
        whyNot = "control path '" + std::string(path) + "' names no control";
        return std::nullopt;
    }
    const std::string_view device = path.substr(0, slash);
    const std::vector<std::string_view> parts = Split(path.substr(slash + 1), '/');
    ResolvedControlPath out;
    bool ok = false;
    if (device == "*") {
        if (parts.size() == 1 && (parts[0] == "{Submit}" || parts[0] == "{Cancel}")) {
            ok = ResolveKeyboard(parts, out);
            std::string keyName = out.displayName;
            ok = ok && ResolveGamepad(parts, out);
            out.displayName = keyName;
        }
    } else if (device.size() < 3 || device.front() != '<' || device.back() != '>') {
        // Reached when the device part is not wrapped in angle brackets or has nothing between
        // them; "<>" has two characters and fails the size test.
        whyNot = "control path '" + std::string(path) + "' does not start with <Layout>";
        return std::nullopt;
    } else {
        const std::string_view layout = device.substr(1, device.size() - 2);
        if (layout == "Keyboard") {
            ok = ResolveKeyboard(parts, out);
        } else if (layout == "Mouse") {
            ok = ResolveMouse(parts, out);
        } else if (layout == "Gamepad") {
            ok = ResolveGamepad(parts, out);
        } else if (layout == "Touchscreen") {
            ok = ResolveTouchscreen(parts, out);
        } else if (layout == "Pointer") {
            ok = ResolvePointer(parts, out);
        } else if (std::find(kUnsupportedLayouts.begin(), kUnsupportedLayouts.end(), layout) !=
                   kUnsupportedLayouts.end()) {
            // Success with an empty control list: the label is the last part as written, so
            // "<Pen>/tip" gives "tip". Callers must expect a resolved path that has nothing to
            // read.
            out.displayName = std::string(parts.back());
            return out;
        } else {
            whyNot = "control path '" + std::string(path) + "' names an unknown layout";
            return std::nullopt;
        }
    }
    if (!ok) {
        whyNot = "control path '" + std::string(path) + "' names a control its layout does not have";
        return std::nullopt;
    }
    return out;
}

// Reads one control from the devices the filter admits. Keyboard and mouse are single devices read
// directly; gamepads and touchscreens are scanned and the strongest reading wins. If no admitted
// device of the kind exists, the default-constructed reading is returned.
ControlReading ReadControl(const InputDevices& devices, const ControlRef& control,
                           const std::vector<InputDeviceId>* allowedDevices) {
    ControlReading best;
    switch (control.DeviceKind()) {
        case InputDeviceKind::Keyboard:
            if (devices.HasKeyboard() && Allowed(devices.KeyboardId(), allowedDevices)) {
                best = {InputValue::Scalar(devices.KeyActuated(control.index) ? 1.0f : 0.0f),
                        devices.KeyboardId()};
            }
            break;
        case InputDeviceKind::Mouse:
            if (!devices.HasMouse() || !Allowed(devices.MouseId(), allowedDevices)) break;
            // The mouse is recorded as the source whatever the value turns out to be, so a reading
            // of zero still names its device.
            best.device = devices.MouseId();
            switch (control.source) {
                case ControlSource::MouseDelta:
                    best.value = Component(devices.MouseDelta(), control.component);
                    break;
                case ControlSource::MouseScroll:
                    best.value = Component(devices.MouseScroll(), control.component);
                    break;
                case ControlSource::MousePosition:
                    best.value = Component(devices.MousePosition(), control.component);
                    break;
                default:
                    // Among the sources that DeviceKind maps to the mouse, only MouseButton is
                    // left for this branch.
                    best.value = InputValue::Scalar(
                        devices.MouseButtonActuated(static_cast<MouseButton>(control.index)) ? 1.0f : 0.0f);
                    break;
            }
            break;
        case InputDeviceKind::Gamepad:
            // Pads are visited in the order the device list gives them, and the earliest admitted
            // one is kept on a tie. With all pads idle, the reading is zero and carries the first
            // admitted pad's id.
            for (const GamepadState& pad : devices.GamepadStates()) {
                if (Allowed(pad.info.id, allowedDevices))
                    KeepStronger(best, ReadGamepad(pad, control), pad.info.id);
            }
            break;
        case InputDeviceKind::Touchscreen:
            for (const TouchscreenState& screen : devices.TouchscreenStates()) {
                if (!Allowed(screen.info.id, allowedDevices)) continue;
                const bool vector = control.source == ControlSource::TouchDelta ||
                                    control.source == ControlSource::TouchPosition;
                // The zero has the shape the source normally yields, a vector for delta and
                // position and a scalar for press and tap. A screen without touches thus still
                // returns the kind of value its binding expects.
                InputValue value = vector ? InputValue::Vector(float2(0.0f)) : InputValue::Scalar(0.0f);
                if (control.anyTouch) {
                    for (const TouchState& touch : screen.touches) {
                        const InputValue reading = ReadTouch(touch, control.source);
                        // The strict comparison keeps the earlier touch on a tie, and the zero
                        // start value remains if no touch exceeds it.
                        if (reading.Magnitude() > value.Magnitude()) value = reading;
                    }
                } else if (const TouchState* primary = InputDevices::PrimaryTouch(screen)) {
                    // Runs only when the screen has a primary touch; a null result leaves the zero
                    // value in place.
                    value = ReadTouch(*primary, control.source);
                }
                // The touches within one screen are settled first, then the screens compete, so
                // the device id belongs to the screen whose touch supplied the value.
                KeepStronger(best, value, screen.info.id);
            }
            break;
    }
    return best;
}

}  // namespace bm
