// Lookups and content reading of the fixed dedicated servers.
#include "game/online/DedicatedServerSettings.h"

#include <fmt/format.h>

namespace game {

// Reads the server list from JSON and answers lookups by scanning it from the front, so list order
// decides between entries that match equally. FromJson yields the whole list or nothing: the first
// unfit entry ends the read and leaves its reason in whyNot.
ServerInfo DedicatedServerSettings::GetServerInfoByMap(Map map) const {
    for (const ServerInfo& info : ServerList) {
        if (info.map == map) return info;
    }
    ServerInfo none;
    // The asked map is filled in even on a miss, so a caller recognises the miss by the empty
    // address, not by the map.
    none.map = map;
    return none;
}

std::vector<std::string> DedicatedServerSettings::GetUIChoices(bool developmentBuild) const {
    std::vector<std::string> choices;
    for (const ServerInfo& info : ServerList) {
        if (info.Location == ServerLocation::Local && !developmentBuild) continue;
        choices.emplace_back(ServerLocationName(info.Location));
    }
    return choices;
}

std::optional<std::string> DedicatedServerSettings::GetIPByName(std::string_view locationName) const {
    for (const ServerInfo& info : ServerList) {
        // Local entries are found here in any build; only GetUIChoices filters them.
        if (ServerLocationName(info.Location) == locationName) return info.IP;
    }
    return std::nullopt;
}

std::optional<DedicatedServerSettings> DedicatedServerSettings::FromJson(const nlohmann::json& json,
                                                                         std::string* whyNot) {
    auto fail = [whyNot](std::string text) -> std::optional<DedicatedServerSettings> {
        if (whyNot) *whyNot = std::move(text);
        return std::nullopt;
    };
    // The order of the tests matters: [] on a const JSON value requires the key to exist, so
    // contains must come first.
    if (!json.is_object() || !json.contains("ServerList") || !json["ServerList"].is_array()) {
        return fail("dedicated server settings need a 'ServerList' list");
    }
    DedicatedServerSettings settings;
    for (const auto& entry : json["ServerList"]) {
        if (!entry.is_object()) return fail("a server entry must be a JSON object");
        ServerInfo info;
        // The defaults are wrapped as JSON so that value() returns the member whatever its type.
        // With a plain text or number default, a mismatched member would throw instead of reaching
        // the checks below. A missing member passes them as "" or 0.
        const auto ip = entry.value("IP", nlohmann::json(""));
        const auto port = entry.value("Port", nlohmann::json(0));
        if (!ip.is_string()) return fail("'IP' must be text");
        // Checked in 64 bits before the cast to uint16_t: 65535 passes, while 65536 is refused
        // here rather than wrapping to 0. A port written as 80.0 is a floating-point value and is
        // refused too.
        if (!port.is_number_integer() || port.get<int64_t>() < 0 || port.get<int64_t>() > 65535) {
            return fail(fmt::format("'Port' must be 0 to 65535: {0}", port.dump()));
        }
        info.IP = ip.get<std::string>();
        info.Port = static_cast<uint16_t>(port.get<int64_t>());
        if (entry.contains("map")) {
            const auto& m = entry["map"];
            // Either a map name or an index is accepted; any other type gives an empty result and
            // fails below. Without the member, the entry keeps ServerInfo's own default.
            std::optional<Map> map = m.is_string() ? ParseMap(m.get<std::string>())
                                     : m.is_number_integer() ? MapFromIndex(m.get<int64_t>())
                                                             : std::nullopt;
            if (!map) return fail(fmt::format("unknown map: {0}", m.dump()));
            info.map = *map;
        }
        if (entry.contains("Location")) {
            const auto& l = entry["Location"];
            std::optional<ServerLocation> location;
            if (l.is_string()) location = ParseServerLocation(l.get<std::string>());
            // The range test stands before the cast because static_cast does not check
            // enumerators: 3 is taken, 4 leaves location empty and fails the read.
            if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() <= 3) {
                location = static_cast<ServerLocation>(l.get<int32_t>());
            }
            if (!location) return fail(fmt::format("unknown location: {0}", l.dump()));
            info.Location = *location;
        }
        settings.ServerList.push_back(std::move(info));
    }
    return settings;
}

}  // namespace game
