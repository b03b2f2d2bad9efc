// Who this build of the program is as a server: title, game mode, map, services environment,
// build id and limits. The values come from the game-service resource.
#pragma once

#include "game/common/Map.h"
#include "game/online/Environment.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace game {

struct GameServerInfo {
    std::string Name = "Game Server";
    std::string GameMode = "n/a";
    game::Map Map = game::Map::BigCityMap;
    game::Environment Environment = game::Environment::qa;
    std::string BuildID = "0";
    int32_t MaxUsers = 512;
    int32_t ServerStartupBufferMS = 5000;

    // The eight-line form used in logs.
    std::string ToString() const;

    // Missing members keep their defaults. Map and Environment take a name or a number. Any
    // member of the wrong type or out of range gives empty, with the reason in `whyNot`.
    static std::optional<GameServerInfo> FromJson(const nlohmann::json& json, std::string* whyNot = nullptr);
};

}  // namespace game
