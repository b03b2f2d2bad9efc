// An action asset read from JSON: its action maps, bindings and control schemes. Each instance is
// enabled on its own and evaluated by the input system it was made for while it lives.
#pragma once

#include "engine/input/InputActionError.h"
#include "engine/input/InputActionMap.h"
#include "engine/input/InputControlScheme.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class InputSystem;

class InputActionAsset {
public:
    // Throws InputActionError for malformed JSON, an unknown processor, interaction, composite or
    // control, and for a binding whose action the map lacks (the message names it).
    InputActionAsset(InputSystem& system, std::string_view jsonText);
    ~InputActionAsset();
    InputActionAsset(const InputActionAsset&) = delete;
    InputActionAsset& operator=(const InputActionAsset&) = delete;

    InputSystem& System() const { return system_; }
    const std::string& Name() const { return name_; }
    const std::vector<std::unique_ptr<InputActionMap>>& Maps() const { return maps_; }
    const std::vector<InputControlScheme>& ControlSchemes() const { return controlSchemes_; }

    // By name or id; null, or InputActionError naming it when `throwIfNotFound`.
    InputActionMap* FindActionMap(std::string_view nameOrId, bool throwIfNotFound = false) const;
    // "Map/Action", or an action name or id searched in every map.
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
    // Index within its action of the first binding whose non-empty path, groups, action and name
    // all match `mask`'s (a group matches when the binding is in any of the mask's groups);
    // -1 and a null `action` when none does.
    int FindBinding(const InputBinding& mask, InputAction*& action) const;
    // -1 when there is no scheme of that name.
    int FindControlSchemeIndex(std::string_view name) const;

    bool Contains(const InputAction* action) const;
    std::vector<InputAction*> Actions() const;
    std::vector<const InputBinding*> Bindings() const;

    // Only bindings in this group take part while it is set; bindings without a group drop out too.
    const std::optional<std::string>& BindingMask() const { return bindingMask_; }
    void SetBindingMask(std::optional<std::string> group) { bindingMask_ = std::move(group); }
    // Only these devices are read while set.
    const std::optional<std::vector<InputDeviceId>>& Devices() const { return devices_; }
    void SetDevices(std::optional<std::vector<InputDeviceId>> devices) { devices_ = std::move(devices); }

    void Enable();
    void Disable();

    // Input system side.
    void Evaluate(const InputDevices& devices, double now, std::vector<PendingInputCallback>& out);
    const std::shared_ptr<bool>& AliveToken() const { return alive_; }

private:
    void Load(std::string_view jsonText);

    InputSystem& system_;
    std::string name_;
    std::vector<std::unique_ptr<InputActionMap>> maps_;
    std::vector<InputControlScheme> controlSchemes_;
    std::optional<std::string> bindingMask_;
    std::optional<std::vector<InputDeviceId>> devices_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace bm
