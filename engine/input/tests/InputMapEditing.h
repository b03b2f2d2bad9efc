// Edits of an action map's JSON for tests that check what loading refuses.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace bm::testing {

// The map without the action and its bindings.
inline void RemoveAction(nlohmann::json& map, const std::string& name) {
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& action : map["actions"]) {
        if (action["name"] != name) actions.push_back(action);
    }
    nlohmann::json bindings = nlohmann::json::array();
    for (const auto& binding : map["bindings"]) {
        if (binding["action"] != name) bindings.push_back(binding);
    }
    map["actions"] = actions;
    map["bindings"] = bindings;
}

}  // namespace bm::testing
