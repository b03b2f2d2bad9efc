// What every typed action wrapper offers over the asset it owns: the asset's masks, devices,
// schemes, bindings and lookups, and enabling it as a whole.
#pragma once

#include "engine/input/InputActionAsset.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bm {

class InputActionsWrapper {
public:
    InputActionsWrapper(const InputActionsWrapper&) = delete;
    InputActionsWrapper& operator=(const InputActionsWrapper&) = delete;

    InputActionAsset& asset() const { return *asset_; }
    const std::optional<std::string>& BindingMask() const { return asset_->BindingMask(); }
    void SetBindingMask(std::optional<std::string> mask) { asset_->SetBindingMask(std::move(mask)); }
    const std::optional<std::vector<InputDeviceId>>& Devices() const { return asset_->Devices(); }
    void SetDevices(std::optional<std::vector<InputDeviceId>> devices) { asset_->SetDevices(std::move(devices)); }
    const std::vector<InputControlScheme>& ControlSchemes() const { return asset_->ControlSchemes(); }
    std::vector<const InputBinding*> Bindings() const { return asset_->Bindings(); }
    bool Contains(const InputAction* action) const { return asset_->Contains(action); }
    std::vector<InputAction*> Actions() const { return asset_->Actions(); }
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const {
        return asset_->FindAction(nameOrId, throwIfNotFound);
    }
    int FindBinding(const InputBinding& mask, InputAction*& action) const { return asset_->FindBinding(mask, action); }
    void Enable() { asset_->Enable(); }
    void Disable() { asset_->Disable(); }

protected:
    explicit InputActionsWrapper(std::unique_ptr<InputActionAsset> asset) : asset_(std::move(asset)) {}
    ~InputActionsWrapper() = default;

    std::unique_ptr<InputActionAsset> asset_;
};

}  // namespace bm
