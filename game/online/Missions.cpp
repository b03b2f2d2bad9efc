// Reading the mission configuration: outside input, checked member by member.
#include "game/online/Missions.h"

#include "engine/core/Log.h"

#include <limits>

namespace game {

namespace {

using Json = nlohmann::json;

// A missing number reads as 0; false for a present member that is not an int32.
bool IntMember(const Json& object, const char* name, int32_t& out) {
    // An explicit null counts as missing too.
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        out = 0;
        return true;
    }
    // Refuses strings and also floating-point numbers, so 3.0 fails where 3 passes.
    if (!it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    // Checked in 64 bits before narrowing; 3000000000 is refused instead of wrapping.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// All or nothing: one bad member rejects the whole level, while absent numbers, the level number
// included, become 0.
std::optional<MissionConfigData> ReadLevel(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto missions = item.find("missions");
    const auto rewards = item.find("rewards");
    if (missions == item.end() || !missions->is_object() || rewards == item.end() || !rewards->is_object()) return std::nullopt;
    MissionConfigData level;
    if (!IntMember(item, "level", level.level) || !IntMember(*rewards, "Character", level.rewards.Character)) return std::nullopt;
    for (size_t i = 0; i < Missions::kCount; ++i) {
        // Only names in kNames are read, so unknown members are ignored.
        if (!IntMember(*missions, Missions::kNames[i], level.missions[i])) return std::nullopt;
    }
    return level;
}

}  // namespace

// The match is exact and case-sensitive: "Kills" gives 15, "kills" gives -1.
int Missions::PositionOf(std::string_view name) {
    for (size_t i = 0; i < kCount; ++i) {
        if (name == kNames[i]) return static_cast<int>(i);
    }
    return -1;
}

// An empty list is a valid answer and yields a configuration with no levels, unlike a missing one,
// which yields nullopt.
std::optional<CloudCodeResponse_MissionConfigData> CloudCodeResponse_MissionConfigData::FromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto list = json.find("MissionConfigData");
    if (list == json.end() || !list->is_array()) return std::nullopt;
    CloudCodeResponse_MissionConfigData config;
    for (size_t i = 0; i < list->size(); ++i) {
        auto level = ReadLevel((*list)[i]);
        if (!level) {
            bm::Log::Error("[Missions] Level object {0} of the mission configuration is malformed; it is left out", i);
            // One malformed level doesn't cost the others, which keep their order; that matters
            // because the first entry of a repeated level wins.
            continue;
        }
        config.MissionConfigData.push_back(*level);
    }
    return config;
}

}  // namespace game
