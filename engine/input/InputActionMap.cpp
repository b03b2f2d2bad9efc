// Action maps: lookups and enabling.
#include "engine/input/InputActionMap.h"

#include "engine/input/InputActionError.h"

#include <algorithm>

namespace bm {

InputActionMap::InputActionMap(InputActionAsset& asset, std::string name, std::string id)
    : asset_(asset), name_(std::move(name)), id_(std::move(id)) {}

InputAction* InputActionMap::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
    for (const auto& action : actions_) {
        if (action->Name() == nameOrId || (!action->Id().empty() && action->Id() == nameOrId))
            return action.get();
    }
    if (throwIfNotFound) {
        throw InputActionError("Cannot find action '" + std::string(nameOrId) + "' in map '" + name_ + "'");
    }
    return nullptr;
}

void InputActionMap::Enable() {
    for (const auto& action : actions_) action->Enable();
}

void InputActionMap::Disable() {
    for (const auto& action : actions_) action->Disable();
}

bool InputActionMap::Enabled() const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [](const auto& action) { return action->Enabled(); });
}

InputAction& InputActionMap::AddAction(InputActionDefinition definition) {
    actions_.push_back(std::make_unique<InputAction>(*this, std::move(definition)));
    return *actions_.back();
}

size_t InputActionMap::AddBinding(InputBinding binding) {
    bindings_.push_back(std::move(binding));
    return bindings_.size() - 1;
}

}  // namespace bm
