// One action of an action map: reads its bindings each frame, runs its interactions and reports
// started, performed and canceled to its subscribers; the game may also poll it.
#pragma once

#include "engine/input/InputActionContext.h"
#include "engine/input/InputBinding.h"
#include "engine/input/InputDevices.h"
#include "engine/input/InputInteraction.h"
#include "engine/input/InputProcessor.h"
#include "engine/scene/StaticEvent.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace bm {

class InputActionMap;
class InputAction;

struct InputActionDefinition {
    std::string name;
    std::string id;
    InputActionType type = InputActionType::Value;
    std::string expectedControlType;
    std::vector<InputProcessor> processors;
    std::vector<InputInteraction> interactions;
    // Controls already actuated when the action is enabled report at once; without it they are
    // ignored until released.
    bool initialStateCheck = false;
};

// A callback decided during the frame's evaluation, raised once every action has been evaluated.
struct PendingInputCallback {
    InputAction* action = nullptr;
    uint64_t generation = 0;  // the action's enable generation when it was decided
    InputActionContext context;
};

class InputAction {
public:
    InputAction(InputActionMap& map, InputActionDefinition definition);
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    StaticEvent<const InputActionContext&> started;
    StaticEvent<const InputActionContext&> performed;
    StaticEvent<const InputActionContext&> canceled;

    const std::string& Name() const { return definition_.name; }
    const std::string& Id() const { return definition_.id; }
    InputActionType Type() const { return definition_.type; }
    const std::string& ExpectedControlType() const { return definition_.expectedControlType; }
    bool InitialStateCheck() const { return definition_.initialStateCheck; }
    const std::vector<InputInteraction>& Interactions() const { return definition_.interactions; }
    const std::vector<InputProcessor>& Processors() const { return definition_.processors; }
    // The level at which IsPressed and the press and release crossings are measured: the first
    // press point an interaction gives, else the default.
    float PressPoint() const { return pressPoint_; }
    InputActionMap& Map() const { return map_; }
    std::vector<const InputBinding*> Bindings() const;

    // Display name of the first binding in `group` (any group when empty; the asset's binding
    // mask when one is set), for button prompts: "Space", "W/A/S/D", "Button South".
    std::string GetBindingDisplayString(std::string_view group = {}) const;
    // A composite's parts in `group` (unmasked ones when empty), joined by '/'.
    std::string BindingDisplayName(const InputBinding& binding, std::string_view group = {}) const;

    // Enabling twice does nothing; disabling cancels an action in progress (raising canceled).
    void Enable();
    void Disable();
    bool Enabled() const { return enabled_; }
    InputActionPhase Phase() const { return enabled_ ? phase_ : InputActionPhase::Disabled; }

    // The value after processors as of the last frame; zero while disabled.
    const InputValue& Value() const { return value_; }
    template <typename T>
    T ReadValue() const {
        if constexpr (std::is_same_v<T, float>) {
            return value_.isVector ? value_.Magnitude() : value_.value.x;
        } else {
            static_assert(std::is_same_v<T, float2>, "ReadValue reads float or float2");
            return value_.value;
        }
    }
    bool IsPressed() const { return pressed_; }
    bool WasPressedThisFrame() const { return pressedThisFrame_; }
    bool WasReleasedThisFrame() const { return releasedThisFrame_; }

    // Engine side: the loader adds bindings, the input system evaluates once per frame.
    void AddBinding(size_t bindingIndex);
    void FinishLoading();
    void Evaluate(const InputDevices& devices, double now, std::vector<PendingInputCallback>& out);
    uint64_t Generation() const { return generation_; }
    void Raise(const InputActionContext& context);

private:
    struct Sample {
        InputValue value;
        InputDeviceId device = kNoInputDevice;
    };

    InputValue Zero() const {
        return valueIsVector_ ? InputValue::Vector(float2(0.0f)) : InputValue::Scalar(0.0f);
    }
    Sample Read(const InputDevices& devices) const;
    bool ReadBinding(const InputDevices& devices, const InputBinding& binding, ControlReading& reading) const;
    bool ReadComposite(const InputDevices& devices, size_t compositeIndex, ControlReading& reading) const;
    bool Masked(const InputBinding& binding) const;
    void Emit(std::vector<PendingInputCallback>& out, InputActionPhase phase, double now,
              int interaction = -1);
    void EvaluateWithoutInteractions(float magnitude, double now, std::vector<PendingInputCallback>& out);
    void EvaluateInteractions(float magnitude, double now, std::vector<PendingInputCallback>& out);
    void ResetState();

    InputActionMap& map_;
    InputActionDefinition definition_;
    std::vector<size_t> bindingIndices_;
    bool valueIsVector_ = false;
    float pressPoint_ = InputInteraction::kDefaultPressPoint;

    bool enabled_ = false;
    uint64_t generation_ = 0;
    InputActionPhase phase_ = InputActionPhase::Waiting;
    double startTime_ = 0.0;
    InputValue value_;
    InputValue lastValue_;
    InputDeviceId device_ = kNoInputDevice;
    bool ignoreUntilReleased_ = false;
    bool pressed_ = false;
    bool pressedThisFrame_ = false;
    bool releasedThisFrame_ = false;
    std::vector<InteractionState> interactionStates_;
    int driver_ = -1;  // the interaction that started the action
};

}  // namespace bm
