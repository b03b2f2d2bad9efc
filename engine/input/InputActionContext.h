// What a started, performed or canceled callback is told: the action, its phase, the interaction
// that caused it (if any), when, the value and the device. A copy; valid after the callback too.
#pragma once

#include "engine/input/InputInteraction.h"
#include "engine/input/InputTypes.h"

#include <optional>
#include <type_traits>

namespace bm {

class InputAction;

class InputActionContext {
public:
    InputActionContext() = default;
    InputActionContext(const InputAction* action, InputActionPhase phase,
                       std::optional<InputInteraction::Kind> interaction, double time, double startTime,
                       InputValue value, InputDeviceId device)
        : action_(action),
          phase_(phase),
          hasInteraction_(interaction.has_value()),
          interaction_(interaction.value_or(InputInteraction::Kind::Tap)),
          time_(time),
          startTime_(startTime),
          value_(value),
          device_(device) {}

    const InputAction& Action() const { return *action_; }
    InputActionPhase Phase() const { return phase_; }
    bool Started() const { return phase_ == InputActionPhase::Started; }
    bool Performed() const { return phase_ == InputActionPhase::Performed; }
    bool Canceled() const { return phase_ == InputActionPhase::Canceled; }
    // The interaction that started, completed or canceled the action; none without interactions.
    std::optional<InputInteraction::Kind> Interaction() const {
        return hasInteraction_ ? std::optional(interaction_) : std::nullopt;
    }
    double Time() const { return time_; }
    double StartTime() const { return startTime_; }
    double Duration() const { return time_ - startTime_; }
    InputDeviceId Device() const { return device_; }
    const InputValue& Value() const { return value_; }

    // float: a scalar's value (a vector's length); float2: a vector (a scalar in x).
    template <typename T>
    T ReadValue() const {
        if constexpr (std::is_same_v<T, float>) {
            return value_.isVector ? value_.Magnitude() : value_.value.x;
        } else {
            static_assert(std::is_same_v<T, float2>, "ReadValue reads float or float2");
            return value_.value;
        }
    }

private:
    const InputAction* action_ = nullptr;
    InputActionPhase phase_ = InputActionPhase::Waiting;
    bool hasInteraction_ = false;
    InputInteraction::Kind interaction_ = InputInteraction::Kind::Tap;
    double time_ = 0.0;
    double startTime_ = 0.0;
    InputValue value_;
    InputDeviceId device_ = kNoInputDevice;
};

}  // namespace bm
