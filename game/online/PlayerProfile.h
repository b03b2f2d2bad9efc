// The signed-in player as the matchmaker sees it: display name and services player id.
#pragma once

#include <string>
#include <utility>

namespace game {

struct PlayerProfile {
    PlayerProfile() = default;
    PlayerProfile(std::string name, std::string uasId) : Name(std::move(name)), UASId(std::move(uasId)) {}

    std::string Name;
    std::string UASId;
};

}  // namespace game
