// A named set of actions and their bindings inside an action asset; enabled and disabled as one.
#pragma once

#include "engine/input/InputAction.h"
#include "engine/input/InputBinding.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class InputActionAsset;

class InputActionMap {
public:
    InputActionMap(InputActionAsset& asset, std::string name, std::string id);
    InputActionMap(const InputActionMap&) = delete;
    InputActionMap& operator=(const InputActionMap&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Id() const { return id_; }
    InputActionAsset& Asset() const { return asset_; }
    const std::vector<std::unique_ptr<InputAction>>& Actions() const { return actions_; }
    const std::vector<InputBinding>& Bindings() const { return bindings_; }

    // By name or id; null, or InputActionError naming it when `throwIfNotFound`.
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;

    void Enable();
    void Disable();
    // Whether any of its actions is enabled.
    bool Enabled() const;

    // Loader side.
    InputAction& AddAction(InputActionDefinition definition);
    size_t AddBinding(InputBinding binding);

private:
    InputActionAsset& asset_;
    std::string name_;
    std::string id_;
    std::vector<std::unique_ptr<InputAction>> actions_;
    std::vector<InputBinding> bindings_;
};

}  // namespace bm
