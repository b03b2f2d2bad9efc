// Text form and JSON reading of GameServerInfo.
#include "game/online/GameServerInfo.h"

#include <fmt/format.h>

#include <limits>

namespace game {
namespace {

// Fills a GameServerInfo from JSON member by member and prints one as lines of text. The read
// helpers share a convention: false means a present member was unfit and the reason went to
// whyNot, if given; a missing member counts as success and leaves the target untouched. FromJson
// collects into a local object and returns it only once the checks have passed, so a caller never
// gets a half-filled one.
bool Fail(std::string* whyNot, std::string text) {
    if (whyNot) *whyNot = std::move(text);
    return false;
}

bool ReadText(const nlohmann::json& json, const char* name, std::string& out, std::string* whyNot) {
    if (!json.contains(name)) return true;
    if (!json[name].is_string()) return Fail(whyNot, fmt::format("'{0}' must be text", name));
    out = json[name].get<std::string>();
    return true;
}

bool ReadInt32(const nlohmann::json& json, const char* name, int32_t& out, std::string* whyNot) {
    if (!json.contains(name)) return true;
    const auto& v = json[name];
    // Text such as "8" and floating-point values such as 8.0 are refused, not converted.
    if (!v.is_number_integer()) return Fail(whyNot, fmt::format("'{0}' must be a whole number", name));
    const int64_t value = v.get<int64_t>();
    // Compared in 64 bits before narrowing: 2147483648 is refused here, where the cast alone would
    // turn it into -2147483648.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return Fail(whyNot, fmt::format("'{0}' is out of range", name));
    }
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

std::string GameServerInfo::ToString() const {
    std::string text;
    text += "GameInfo: \n";
    text += "- Name:     " + Name + "\n";
    text += "- GameMode: " + GameMode + "\n";
    text += fmt::format("- Map:      {0}\n", MapName(Map));
    text += fmt::format("- Environment:      {0}\n", EnvironmentName(Environment));
    text += "- BuildID:  " + BuildID + "\n";
    text += fmt::format("- MaxUsers: {0}\n", MaxUsers);
    text += fmt::format("- ServerStartupBufferMS: {0}\n", ServerStartupBufferMS);
    return text;
}

std::optional<GameServerInfo> GameServerInfo::FromJson(const nlohmann::json& json, std::string* whyNot) {
    if (!json.is_object()) {
        Fail(whyNot, "the game server info must be a JSON object");
        return std::nullopt;
    }
    GameServerInfo info;
    // The || chain stops at the first failure, so whyNot names the first unfit member in this
    // order and no later read overwrites it.
    if (!ReadText(json, "Name", info.Name, whyNot) || !ReadText(json, "GameMode", info.GameMode, whyNot) ||
        !ReadText(json, "BuildID", info.BuildID, whyNot) || !ReadInt32(json, "MaxUsers", info.MaxUsers, whyNot) ||
        !ReadInt32(json, "ServerStartupBufferMS", info.ServerStartupBufferMS, whyNot)) {
        return std::nullopt;
    }
    if (json.contains("Map")) {
        const auto& v = json["Map"];
        // Inside this class the member Map hides the type of the same name, hence the game::
        // prefix; Environment below needs it for the same reason.
        std::optional<game::Map> map;
        if (v.is_string()) map = ParseMap(v.get<std::string>());
        if (v.is_number_integer()) map = MapFromIndex(v.get<int64_t>());
        // Still empty after an unknown name, an index without a map, or a value that is neither
        // text nor a whole number, null included.
        if (!map) {
            Fail(whyNot, fmt::format("'Map' is not a known map: {0}", v.dump()));
            return std::nullopt;
        }
        info.Map = *map;
    }
    if (json.contains("Environment")) {
        const auto& v = json["Environment"];
        std::optional<game::Environment> environment;
        if (v.is_string()) environment = ParseEnvironment(v.get<std::string>());
        if (v.is_number_integer()) {
            const int64_t index = v.get<int64_t>();
            // Indexes are matched one by one instead of cast, so 2 or -1 leaves environment empty
            // and fails below.
            if (index == 0) environment = game::Environment::qa;
            if (index == 1) environment = game::Environment::production;
        }
        if (!environment) {
            Fail(whyNot, fmt::format("'Environment' is not qa or production: {0}", v.dump()));
            return std::nullopt;
        }
        info.Environment = *environment;
    }
    return info;
}

}  // namespace game
