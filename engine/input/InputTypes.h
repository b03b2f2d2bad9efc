// The small value types every part of the input module shares: device identities and kinds, the
// value a control or action produces, and the phases an action goes through.
#pragma once

#include "engine/math/Vector.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace bm {

using InputDeviceId = uint32_t;
inline constexpr InputDeviceId kNoInputDevice = 0;

enum class InputDeviceKind : uint8_t { Keyboard, Mouse, Gamepad, Touchscreen };

enum class InputDeviceChange : uint8_t { Added, Removed };

struct InputDeviceInfo {
    InputDeviceId id = kNoInputDevice;
    InputDeviceKind kind = InputDeviceKind::Keyboard;
    std::string name;         // the device's own name, what name filters look at
    std::string displayName;  // what a player would call it
};

// A scalar control keeps its value in x; a vector control uses both components.
struct InputValue {
    float2 value{};
    bool isVector = false;

    static InputValue Scalar(float v) { return InputValue{float2(v, 0.0f), false}; }
    static InputValue Vector(float2 v) { return InputValue{v, true}; }

    float Magnitude() const {
        return isVector ? std::sqrt(value.x * value.x + value.y * value.y) : std::fabs(value.x);
    }
    friend bool operator==(const InputValue&, const InputValue&) = default;
};

enum class InputActionType : uint8_t {
    Value,        // continuous; the strongest bound control wins
    Button,       // pressed and released through a press point
    PassThrough,  // every change is reported, nothing is disambiguated
};

enum class InputActionPhase : uint8_t { Disabled, Waiting, Started, Performed, Canceled };

// Gamepad buttons by position, so "south" is the same finger whatever the printed label.
enum class GamepadButton : uint8_t {
    South,
    East,
    West,
    North,
    LeftShoulder,
    RightShoulder,
    LeftStickPress,
    RightStickPress,
    Start,
    Select,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

enum class GamepadStick : uint8_t { Left, Right };
enum class GamepadTrigger : uint8_t { Left, Right };

enum class MouseButton : uint8_t { Left, Right, Middle, Count };

}  // namespace bm
