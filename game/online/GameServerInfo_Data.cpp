// Loading of the game-service resource.
#include "game/online/GameServerInfo_Data.h"

namespace game {

// Fetches the named resource, requires an object with a Data member and lets FromJson turn that
// member into the info. The first step that fails ends the load with an empty result.
std::optional<GameServerInfo_Data> GameServerInfo_Data::Load(const bm::Resources& resources, std::string* whyNot) {
    const auto json = resources.Load(kResourceName, whyNot);
    if (!json) return std::nullopt;
    if (!json->is_object() || !json->contains("Data")) {
        if (whyNot) *whyNot = "the resource has no 'Data' object";
        return std::nullopt;
    }
    auto info = GameServerInfo::FromJson((*json)["Data"], whyNot);
    if (!info) return std::nullopt;
    return GameServerInfo_Data(std::move(*info));
}

}  // namespace game
