// Content settings of the fixed dedicated servers, one or more per map, used by the local-host
// game mode instead of the matchmaker.
#pragma once

#include "game/online/ServerInfo.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct DedicatedServerSettings {
    std::vector<ServerInfo> ServerList;

    // The first server of `map`; an empty one (no address, port 0) when there is none.
    ServerInfo GetServerInfoByMap(Map map) const;
    // The location names of the list in order; Local entries only in development builds.
    std::vector<std::string> GetUIChoices(bool developmentBuild) const;
    // The address of the first server whose location is named `locationName`.
    std::optional<std::string> GetIPByName(std::string_view locationName) const;

    static std::optional<DedicatedServerSettings> FromJson(const nlohmann::json& json, std::string* whyNot = nullptr);
};

}  // namespace game
