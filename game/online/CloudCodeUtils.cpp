// Server-side script calls with their signed-in checks, development gate and fallbacks.
#include "game/online/CloudCodeUtils.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesClient.h"
#include "game/online/AuthenticationUtils.h"
#include "game/online/GameServerInfo_Data.h"
#include "game/online/OnlineContext.h"

#include <cmath>
#include <limits>

namespace game {

namespace {

using Json = nlohmann::json;

bm::ServicesClient& Services() { return OnlineContext::Current().Services(); }

// The check also updates the login popup, so each script call made while signed out brings up the
// prompt as well as this warning.
bool SignedIn() {
    if (AuthenticationUtils::isSignedInWithAccount()) return true;
    bm::Log::Warning("[CloudCode] The player's account is not signed in");
    return false;
}

// An extra gate for scripts that change server data. Calls that only read do not consult it.
bool WriteAllowed() { return OnlineContext::Current().development.AllowsScriptWrite(); }

// A missing member, a non-integer such as 3.5 or "3", and a number outside int32_t all give the
// fallback. 3000000000 is above 2147483647, so it falls back instead of wrapping to a negative
// number.
int32_t IntOr(const Json& json, const char* name, int32_t fallback = 0) {
    const auto it = json.find(name);
    if (it == json.end() || !it->is_number_integer()) return fallback;
    const int64_t v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return fallback;
    return static_cast<int32_t>(v);
}
// Integers are accepted as well as fractions, so 5 reads as 5.0.
float FloatOr(const Json& json, const char* name) {
    const auto it = json.find(name);
    if (it == json.end() || !it->is_number()) return 0.0f;
    const double v = it->get<double>();
    // The bound lies well inside the range of float, so the narrowing cast cannot overflow.
    // Anything beyond it reads as 0.
    return std::isfinite(v) && std::abs(v) < 1e30 ? static_cast<float>(v) : 0.0f;
}
std::string TextOr(const Json& json, const char* name) {
    const auto it = json.find(name);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Only a JSON true counts; 1 and "true" both read as false.
bool BoolOr(const Json& json, const char* name) {
    const auto it = json.find(name);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

// Calls a script and hands its answer to `read`, or logs `prefix` with the failure.
template <typename T>
void Query(const char* endpoint, const Json& args, const std::string& prefix,
           std::function<std::optional<T>(const Json&)> read, CloudCodeUtils::Done<T> done) {
    // The callback holds its own copies because the answer arrives after Query has returned. The
    // receiver gets nullopt both for a failed call and for an answer that read refuses, but only
    // the failed call is logged here.
    Services().CallScript(endpoint, args).Then([prefix, read, done](bm::ServiceResult<Json>& result) {
        if (!result.Ok()) {
            bm::Log::Error("{0}{1}", prefix, result.Error());
            if (done) done(std::nullopt);
            return;
        }
        // Without a receiver the answer is not parsed at all, so anything read logs is skipped
        // too.
        if (done) done(read(result.Value()));
    });
}

// For calls whose callers want no answer: a failure shows up only in the log, and success leaves
// no trace.
void Write(const char* endpoint, const Json& args, const std::string& prefix) {
    Services().CallScript(endpoint, args).Then([prefix](bm::ServiceResult<Json>& result) {
        if (!result.Ok()) bm::Log::Error("{0}{1}", prefix, result.Error());
    });
}

}  // namespace

// Refuses only an answer that is not an object. Missing or mistyped members become 0 or an empty
// string, so a partial configuration still gets through.
std::optional<CloudCodeUtils::CloudCodeResponse_ServerGameConfig> CloudCodeUtils::ParseServerGameConfig(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    CloudCodeResponse_ServerGameConfig config;
    config.delayBetweenPlayers = IntOr(json, "delayBetweenPlayers");
    config.maxBotCount = IntOr(json, "maxBotCount");
    const auto cap = json.find("maxPlayerAllowed");
    // Recorded separately because IntOr gives 0 for a missing member, which would otherwise look
    // the same as a real cap of 0.
    config.hasMaxPlayerAllowed = cap != json.end() && cap->is_number_integer();
    config.maxPlayerAllowed = IntOr(json, "maxPlayerAllowed");
    if (const auto bots = json.find("botConfig"); bots != json.end() && bots->is_array()) {
        for (const Json& bot : *bots) {
            // Entries that are not objects are skipped, so the list can be shorter than the one
            // sent. An object without a name or id is kept with empty strings.
            if (!bot.is_object()) continue;
            config.botConfig.push_back({TextOr(bot, "botName"), TextOr(bot, "botID")});
        }
    }
    return config;
}

// Missing flags read as false, so an incomplete answer announces neither downtime nor a forced
// update.
std::optional<CloudCodeUtils::CloudCodeResponse_GameVersionInfo> CloudCodeUtils::ParseGameVersionInfo(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    return CloudCodeResponse_GameVersionInfo{TextOr(json, "latestGameVersion"), TextOr(json, "downtimeMessage"),
                                             BoolOr(json, "isDowntimeScheduled"), BoolOr(json, "isForceUpdateRequired")};
}

// The receiver always gets a number. Being signed out, a failed call and an unusable answer all
// give 0, so 0 does not prove that nobody is playing.
void CloudCodeUtils::GetPlayerCount(std::function<void(int32_t)> done) {
    if (!SignedIn()) {
        if (done) done(0);
        return;
    }
    Query<int32_t>(
        "TotalPlayerCount", {{"action", "get"}}, "Failed to get player count: ",
        [](const Json& json) { return json.is_object() ? std::optional(IntOr(json, "playerCount")) : std::optional<int32_t>(0); },
        [done](std::optional<int32_t> count) {
            if (done) done(count.value_or(0));
        });
}

void CloudCodeUtils::SetPlayerCount(int32_t newCount, int32_t serverID) {
    // The sign-in check comes first, so a signed-out player gets the popup and the warning even
    // where writes are not allowed.
    if (!SignedIn() || !WriteAllowed()) return;
    Write("TotalPlayerCount", {{"action", "set"}, {"serverID", serverID}, {"newCount", newCount}}, "Failed to set player count: ");
}

void CloudCodeUtils::ResetPlayerCount(int32_t serverID) {
    if (!SignedIn() || !WriteAllowed()) return;
    // Reading, setting and resetting the count all go to the same script; the action argument
    // selects which one happens.
    Write("TotalPlayerCount", {{"action", "reset"}, {"serverID", serverID}}, "Failed to reset player count: ");
}

void CloudCodeUtils::GetLatestGameVersionInfo(Done<CloudCodeResponse_GameVersionInfo> done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    // ParseGameVersionInfo is passed as the reader, so the receiver gets nullopt for a non-object
    // answer as well as for a failed call.
    Query<CloudCodeResponse_GameVersionInfo>("GameVersionManagement", {{"action", "get"}}, "Failed to get game version info: ",
                                             ParseGameVersionInfo, std::move(done));
}

void CloudCodeUtils::GetDayNightCycleInfo(Done<CloudCodeResponse_DayNightCycleInfo> done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    Query<CloudCodeResponse_DayNightCycleInfo>(
        "DayNightCycleManagement", {{"action", "get"}}, "[CloudCode] Failed to get the day-night cycle info: ",
        [](const Json& json) -> std::optional<CloudCodeResponse_DayNightCycleInfo> {
            if (!json.is_object()) return std::nullopt;
            // A missing start time reads as 0 and is accepted. A missing or mistyped minute length
            // also reads as 0, and the test below then rejects the whole answer.
            CloudCodeResponse_DayNightCycleInfo info{FloatOr(json, "startTime"), FloatOr(json, "minuteDuration")};
            // A clock without a minute length would never move.
            if (!(info.minuteDuration > 0.0f)) return std::nullopt;
            return info;
        },
        std::move(done));
}

void CloudCodeUtils::GetServerGameConfig(Done<CloudCodeResponse_ServerGameConfig> done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    // Loaded before the call because the request must name the map. Without the resource nothing
    // is sent and the receiver gets nullopt.
    const auto resource = GameServerInfo_Data::Load();
    if (!resource) {
        bm::Log::Warning("[CloudCode] No game-service resource at '{0}'", GameServerInfo_Data::kResourceName);
        if (done) done(std::nullopt);
        return;
    }
    // The map's enum value is sent as a plain number, so renumbering the maps would change which
    // configuration is requested.
    Query<CloudCodeResponse_ServerGameConfig>("NewServerGameConfig",
                                              {{"action", "get"}, {"serverIDValue", static_cast<int32_t>(resource->Data.Map)}},
                                              "Failed to get Server Game Config: ", ParseServerGameConfig, std::move(done));
}

void CloudCodeUtils::GetMissionConfig(Done<CloudCodeResponse_MissionConfigData> done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    Query<CloudCodeResponse_MissionConfigData>("Missions_DataManagement", {{"action", "get"}}, "Failed to get Missions Config: ",
                                               CloudCodeResponse_MissionConfigData::FromJson, std::move(done));
}

void CloudCodeUtils::GetDataUpdateStatus(Done<CloudSaveDataUtils::DataUpdateStatus_Class> done) {
    // Makes the same check as SignedIn, popup included, but with its own log text.
    if (!AuthenticationUtils::isSignedInWithAccount()) {
        bm::Log::Warning("User is not signed in. Cannot fetch data update status.");
        if (done) done(std::nullopt);
        return;
    }
    Query<CloudSaveDataUtils::DataUpdateStatus_Class>(
        "PlayerDataUpdate_Management", {{"action", "get"}}, "Failed to get Data Update Status: ",
        [](const Json& json) -> std::optional<CloudSaveDataUtils::DataUpdateStatus_Class> {
            // Null and {} both mean there is no update status, which is reported as nullopt
            // without an error.
            if (json.is_null() || (json.is_object() && json.empty())) return std::nullopt;
            bm::Log::Info("Received Data Update Status: {0}", json.dump());
            // Members of the wrong type read as missing; the reset step checks what it needs.
            CloudSaveDataUtils::DataUpdateStatus_Class status;
            // Any other non-object, such as an array or a string, gives a default status instead
            // of nullopt, so the receiver can tell it from an empty answer.
            if (!json.is_object()) return status;
            status.ResetTimestamp = TextOr(json, "ResetTimestamp");
            // KeysToReset is assigned only when an array arrived. Entries that are not text are
            // dropped, so ["a", 5, "b"] becomes "a" and "b".
            if (const auto keys = json.find("KeysToReset"); keys != json.end() && keys->is_array()) {
                std::vector<std::string> list;
                for (const Json& k : *keys) {
                    if (k.is_string()) list.push_back(k.get<std::string>());
                }
                status.KeysToReset = std::move(list);
            }
            return status;
        },
        std::move(done));
}

void CloudCodeUtils::DeleteLeaderboardEntry(const std::string& leaderboardId, const std::string& PlayerIdRef) {
    // Both checks come before the request, and a refusal is not reported to the caller.
    if (!SignedIn() || !WriteAllowed()) return;
    Write("DeleteLeaderboardEntry", {{"leaderboardId", leaderboardId}, {"PlayerIdRef", PlayerIdRef}}, "Cloud Code error: ");
}

void CloudCodeUtils::ResetLeaderboard(const std::string& leaderboardId) {
    // Logged before the checks, so this line shows that a reset was asked for, not that it was
    // sent.
    bm::Log::Info("Going for the Leaderboard Reset for {0}", leaderboardId);
    if (!SignedIn() || !WriteAllowed()) return;
    // Calls the script directly instead of through Write because success is logged here too, and
    // the id is captured for that line.
    Services().CallScript("ResetLeaderboard", {{"leaderboardId", leaderboardId}}).Then([leaderboardId](bm::ServiceResult<Json>& result) {
        if (!result.Ok()) {
            bm::Log::Error("Cloud Code error: {0}", result.Error());
            return;
        }
        bm::Log::Info("Reset called for the {0}", leaderboardId);
    });
}

// Separates two kinds of empty answer: nullopt means the query could not be made or read, while a
// result with an empty list means that it ran and found no entries.
void CloudCodeUtils::queryPlayerName(const std::string& name, Done<CloudCodeQueryResult> done) {
    if (!SignedIn()) {
        if (done) done(std::nullopt);
        return;
    }
    bm::Log::Info("Inside queryPlayerName : Called");
    Query<CloudCodeQueryResult>(
        "uniqueUserName", {{"playerName", name}}, "Cloud Code error: ",
        [](const Json& json) -> std::optional<CloudCodeQueryResult> {
            if (!json.is_object()) return std::nullopt;
            bm::Log::Info("Player data: {0}", json.dump());
            CloudCodeQueryResult query;
            const auto results = json.find("results");
            // An object without a results array counts as no matches, not as a failure.
            if (results == json.end() || !results->is_array()) return query;
            for (const Json& r : *results) {
                // A malformed entry is skipped alone, so one bad element does not discard the
                // others.
                if (!r.is_object()) continue;
                Result result;
                result.id = TextOr(r, "id");
                if (const auto data = r.find("data"); data != r.end() && data->is_array()) {
                    for (const Json& d : *data) {
                        if (!d.is_object()) continue;
                        // Dates arrive wrapped in an object, as in {"created": {"date": "..."}}. A
                        // missing wrapper, or one without a text date, gives an empty string.
                        const auto date = [&d](const char* member) {
                            const auto it = d.find(member);
                            return it != d.end() && it->is_object() ? TextOr(*it, "date") : std::string();
                        };
                        // Text values are taken as they are, and everything else is kept as its
                        // JSON text: 5 becomes "5" and [1,2] becomes "[1,2]". The values fill the
                        // members by position, so their order must match the struct's declaration.
                        result.data.push_back({date("created"), TextOr(d, "key"), date("modified"),
                                               d.contains("value") ? (d["value"].is_string() ? d["value"].get<std::string>() : d["value"].dump()) : "",
                                               TextOr(d, "writeLock")});
                    }
                }
                // Added even when the entry had no data array, so a match with only an id still
                // counts as a result.
                query.results.push_back(std::move(result));
            }
            return query;
        },
        std::move(done));
}

}  // namespace game
