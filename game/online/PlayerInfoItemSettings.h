// Content settings of the player and the menus: name, game mode, build labels, testing switches
// and the matchmaker queue of every map.
#pragma once

#include "game/online/GameMode.h"
#include "game/online/ServerDetails.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct PlayerInfoItemSettings {
    std::string PlayerName;
    game::GameMode GameMode = game::GameMode::MatchMaker;
    std::string BuildVersion;
    std::string BuildNumber;
    bool IsTestingQEL = false;
    int32_t PlayerVisualIndexForEditorTesting = 0;
    std::vector<ServerDetails> serverDetailList;

    // The first entry for `map`, or none.
    const ServerDetails* FindServerDetails(Map map) const;

    // Reads the content form (member names as above; maps and game mode by name or number).
    // Empty with the reason in `whyNot` when a member has the wrong type or an unknown value.
    static std::optional<PlayerInfoItemSettings> FromJson(const nlohmann::json& json, std::string* whyNot = nullptr);
};

}  // namespace game
