// Queue lookup and content reading of the player-info settings.
#include "game/online/PlayerInfoItemSettings.h"

#include <fmt/format.h>

namespace game {
namespace {

// Builds the settings from a JSON object and finds a map's queue in them. Reading starts from the
// member defaults, so a missing member keeps its default; the plain members are converted first,
// then the game mode and the queue list are checked value by value. A value that fails a check
// ends the reading with a reason and no settings, not a half-filled result.
std::optional<Map> ReadMap(const nlohmann::json& v) {
    if (v.is_string()) return ParseMap(v.get<std::string>());
    if (v.is_number_integer()) return MapFromIndex(v.get<int64_t>());
    return std::nullopt;
}

}  // namespace

// The result points into serverDetailList, so it goes stale when the list is changed or the
// settings are destroyed. When a map is listed twice, the later entry is not reached.
const ServerDetails* PlayerInfoItemSettings::FindServerDetails(Map map) const {
    for (const ServerDetails& details : serverDetailList) {
        if (details.mapName == map) return &details;
    }
    return nullptr;
}

std::optional<PlayerInfoItemSettings> PlayerInfoItemSettings::FromJson(const nlohmann::json& json,
                                                                       std::string* whyNot) {
    auto fail = [whyNot](std::string text) -> std::optional<PlayerInfoItemSettings> {
        if (whyNot) *whyNot = std::move(text);
        return std::nullopt;
    };
    if (!json.is_object()) return fail("player info settings must be a JSON object");
    PlayerInfoItemSettings s;
    // value() uses the default only for a missing member and throws when a present one cannot be
    // converted. BuildNumber is text, so the number 12 is refused, while leaving it out gives an
    // empty string.
    try {
        s.PlayerName = json.value("PlayerName", s.PlayerName);
        s.BuildVersion = json.value("BuildVersion", s.BuildVersion);
        s.BuildNumber = json.value("BuildNumber", s.BuildNumber);
        s.IsTestingQEL = json.value("IsTestingQEL", s.IsTestingQEL);
        s.PlayerVisualIndexForEditorTesting =
            json.value("PlayerVisualIndexForEditorTesting", s.PlayerVisualIndexForEditorTesting);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
    if (json.contains("GameMode")) {
        const auto& v = json["GameMode"];
        // Comparing with a literal of another type is simply false and does not throw, so a list
        // or a boolean falls through to the refusal below.
        if (v == "None" || v == 0) {
            s.GameMode = GameMode::None;
        } else if (v == "LocalHost" || v == 1) {
            s.GameMode = GameMode::LocalHost;
        } else if (v == "MatchMaker" || v == 2) {
            s.GameMode = GameMode::MatchMaker;
        } else {
            return fail(fmt::format("'GameMode' is not a known game mode: {0}", v.dump()));
        }
    }
    if (json.contains("serverDetailList")) {
        if (!json["serverDetailList"].is_array()) return fail("'serverDetailList' must be a list");
        for (const auto& entry : json["serverDetailList"]) {
            if (!entry.is_object() || !entry.contains("mapName")) return fail("a server detail needs a 'mapName'");
            const auto map = ReadMap(entry["mapName"]);
            if (!map) return fail(fmt::format("unknown map in serverDetailList: {0}", entry["mapName"].dump()));
            // The default is a JSON value, not a string, so a wrong type reaches the check below;
            // asking for a string here would throw outside the try block. A missing queueName
            // gives an empty queue name.
            const auto queue = entry.value("queueName", nlohmann::json(""));
            if (!queue.is_string()) return fail("'queueName' must be text");
            s.serverDetailList.push_back({*map, queue.get<std::string>()});
        }
    }
    return s;
}

}  // namespace game
