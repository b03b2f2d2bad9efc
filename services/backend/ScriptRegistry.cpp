// The game's server-side scripts.
#include "services/backend/ScriptRegistry.h"

#include "services/backend/ApiError.h"
#include "services/backend/JsonText.h"
#include "services/backend/Secrets.h"
#include "services/backend/TimeText.h"

#include <regex>

namespace bm::services {
namespace {

using Json = nlohmann::json;

// Holds the server-side scripts that callers run by name, plus the checks on the operator data
// those scripts read. WithGameScripts fills the registry, and Run finds a script and hands it the
// context and the JSON arguments. A script checks its arguments and, where needed, the caller's
// role, then works through the store, the leaderboards or the fleet within the caller's
// environment and returns JSON; refusals leave as ApiError exceptions. CheckOperatorData accepts
// or rejects a value by its key, and its shapes have to agree with what the scripts read back.
constexpr int kMapCount = 7;

void RequireRole(const ScriptContext& c, std::initializer_list<Role> roles, const std::string& what) {
    for (const Role role : roles) {
        if (c.caller.role == role) return;
    }
    throw ApiError::Forbidden(what);
}

std::string Action(const Json& args) {
    // contains comes first because operator[] on a const JSON object requires the key to exist.
    if (!args.contains("action") || !args["action"].is_string()) throw ApiError::BadRequest("\"action\" is required");
    return args["action"].get<std::string>();
}

void RequireGet(const Json& args) {
    if (Action(args) != "get") throw ApiError::BadRequest("the only action is \"get\"");
}

// Both bounds are inclusive. A JSON 5.0 or "5" is refused, since only numbers stored as integers
// pass.
int64_t IntArg(const Json& args, const char* name, int64_t min, int64_t max) {
    if (!args.contains(name) || !args[name].is_number_integer()) {
        throw ApiError::BadRequest(std::string("\"") + name + "\" must be an integer");
    }
    const int64_t value = args[name].get<int64_t>();
    if (value < min || value > max) {
        throw ApiError::BadRequest(std::string("\"") + name + "\" must be " + std::to_string(min) + ".." +
                                   std::to_string(max));
    }
    return value;
}

std::string TextArg(const Json& args, const char* name, size_t maxLength) {
    // The limit counts bytes, not characters, so accented text reaches it sooner. Too-long text
    // gets the same error as missing or empty text.
    if (!args.contains(name) || !args[name].is_string() || args[name].get<std::string>().empty() ||
        args[name].get<std::string>().size() > maxLength) {
        throw ApiError::BadRequest(std::string("\"") + name + "\" must be non-empty text");
    }
    return args[name].get<std::string>();
}

// Turns an absent key into a not-found error; scripts that have an answer for absent data read the
// store themselves instead.
Json StoredOrNotFound(ScriptContext& c, const std::string& key, const std::string& what) {
    const auto text = c.store.GetOperatorData(c.caller.environment, key);
    if (!text) throw ApiError::NotFound(what + " is not configured");
    return ParseStoredJson(*text, key);
}

Json TotalPlayerCount(ScriptContext& c, const Json& args) {
    const std::string action = Action(args);
    const std::string& env = c.caller.environment;
    if (action == "get") {
        // A server that stopped reporting no longer counts.
        const int64_t since = c.nowMs - c.settings.playerCountStaleSeconds * 1000;
        // The cutoff is in milliseconds: a setting of 60 seconds puts it 60,000 before nowMs.
        return {{"playerCount", c.store.SumPlayerCounts(env, since)}};
    }
    if (action == "set" || action == "reset") {
        RequireRole(c, {Role::Server}, "only dedicated servers report player counts");
        const int64_t serverId = IntArg(args, "serverID", 0, 1'000'000);
        if (action == "set") {
            c.store.SetPlayerCount(env, serverId, IntArg(args, "newCount", 0, 10'000), c.nowMs);
        } else {
            c.store.ResetPlayerCount(env, serverId);
        }
        return {{"success", true}};
    }
    throw ApiError::BadRequest("action must be \"get\", \"set\" or \"reset\"");
}

Json GameVersionManagement(ScriptContext& c, const Json& args) {
    RequireGet(args);
    return StoredOrNotFound(c, "gameVersion", "the game version");
}

Json DayNightCycleManagement(ScriptContext& c, const Json& args) {
    RequireGet(args);
    // Read directly rather than through StoredOrNotFound, because an unset clock has a default
    // here.
    const auto text = c.store.GetOperatorData(c.caller.environment, "dayNightCycle");
    // The clock every client falls back to anyway.
    return text ? ParseStoredJson(*text, "dayNightCycle") : Json{{"startTime", 1620.0}, {"minuteDuration", 60.0}};
}

Json NewServerGameConfig(ScriptContext& c, const Json& args) {
    RequireGet(args);
    RequireRole(c, {Role::Server, Role::Admin}, "server configuration is for dedicated servers");
    const int64_t map = IntArg(args, "serverIDValue", 0, kMapCount - 1);
    return StoredOrNotFound(c, "serverConfig/" + std::to_string(map), "the configuration of map " + std::to_string(map));
}

Json MissionsDataManagement(ScriptContext& c, const Json& args) {
    RequireGet(args);
    return StoredOrNotFound(c, "missions", "the mission configuration");
}

Json PlayerDataUpdateManagement(ScriptContext& c, const Json& args) {
    RequireGet(args);
    const auto text = c.store.GetOperatorData(c.caller.environment, "dataReset");
    // No announced reset is an empty answer, which the game reads as "nothing to apply".
    return text ? ParseStoredJson(*text, "dataReset") : Json(nullptr);
}

// The name the server configuration of `map` gives bot `botId`, if it lists that bot.
std::optional<std::string> ConfiguredBotName(ScriptContext& c, int64_t map, const std::string& botId) {
    const auto text = c.store.GetOperatorData(c.caller.environment, "serverConfig/" + std::to_string(map));
    if (!text) return std::nullopt;
    const Json config = ParseStoredJson(*text, "serverConfig");
    // A stored value that is not an object, or has no botConfig, yields an empty list and so no
    // name.
    const Json bots = config.is_object() ? config.value("botConfig", Json::array()) : Json::array();
    if (!bots.is_array()) return std::nullopt;
    for (const Json& bot : bots) {
        // The first entry with a matching id wins; one without botName is named by its id, so a
        // listed bot never comes back as nullopt.
        if (bot.is_object() && bot.value("botID", "") == botId) return bot.value("botName", botId);
    }
    return std::nullopt;
}

// Who may post or delete an entry of `playerId`: the player itself (delete only), the server that
// hosts it (the matchmaker gave the player a token for one of the caller's servers) or runs it as
// a bot of its map, and operators.
void RequireEntrant(ScriptContext& c, const std::string& playerId) {
    switch (c.caller.role) {
        case Role::Admin: return;
        case Role::Player:
            // AddLeaderboardEntry has already refused players by role, so this case serves
            // deletion alone.
            if (playerId == c.caller.subjectId) return;
            throw ApiError::Forbidden("a player can delete only its own entry");
        case Role::Server: {
            const std::string& env = c.caller.environment;
            if (c.fleet.HostsPlayer(env, c.caller.tokenHash, playerId)) return;
            // An id without such an assignment can still be a bot, recognised through the
            // configuration of the maps this session serves. A map outside 0 to 6 is skipped, and
            // one match is enough.
            for (const int64_t map : c.fleet.ServedMaps(env, c.caller.tokenHash)) {
                if (map >= 0 && map < kMapCount && ConfiguredBotName(c, map, playerId)) return;
            }
            throw ApiError::Forbidden("a server posts and deletes entries only for the players and bots on itself");
        }
    }
    throw ApiError::Forbidden("unknown role");
}

Json DeleteLeaderboardEntry(ScriptContext& c, const Json& args) {
    const std::string board = TextArg(args, "leaderboardId", 128);
    const std::string playerId = TextArg(args, "PlayerIdRef", 128);
    // The permission check comes before the deletion, so a refused caller changes nothing and does
    // not learn whether the entry exists.
    RequireEntrant(c, playerId);
    const bool deleted = c.leaderboards.Delete(c.caller.environment, board, playerId);
    return {{"success", deleted}, {"error", deleted ? "" : "no entry for that player"}};
}

Json ResetLeaderboard(ScriptContext& c, const Json& args) {
    RequireRole(c, {Role::Admin}, "only operators reset leaderboards");
    const std::string board = TextArg(args, "leaderboardId", 128);
    c.leaderboards.Reset(c.caller.environment, board);
    return {{"success", true}};
}

Json UniqueUserName(ScriptContext& c, const Json& args) {
    const std::string name = TextArg(args, "playerName", 64);
    Json results = Json::array();
    // The name is searched in its JSON form, so Ann is looked up with its quotes, as "Ann".
    for (const auto& [playerId, row] : c.store.FindRecordsByValue(c.caller.environment, "playerName", Json(name).dump(), 10)) {
        results.push_back({{"id", playerId},
                           {"data",
                            {{{"key", "playerName"},
                              {"value", name},
                              {"writeLock", row.writeLock},
                              {"created", {{"date", IsoUtc(row.createdMs)}}},
                              {"modified", {{"date", IsoUtc(row.modifiedMs)}}}}}}});
    }
    return {{"results", results}};
}

// Bots have no account: their display name comes from the server configuration that named them.
std::string EntryName(ScriptContext& c, const std::string& playerId) {
    const std::string& env = c.caller.environment;
    if (const auto player = c.store.FindPlayer(env, playerId)) return player->name;
    std::string name = playerId;
    for (int map = 0; map < kMapCount; ++map) {
        // The loop does not stop at a match, so when several maps list the same bot the
        // highest-numbered map names it; an unlisted id stands as its own name.
        if (const auto botName = ConfiguredBotName(c, map, playerId)) name = *botName;
    }
    // Same "#dddd" tail as player names so display trimming treats both alike; stable per id.
    const unsigned long digits = std::stoul(Secrets::Hash(playerId).substr(0, 6), nullptr, 16) % 10'000;
    // Adding 10,000 and dropping the leading 1 pads to four digits: 42 becomes 10042, then 0042.
    return name + "#" + std::to_string(10'000 + digits).substr(1);
}

Json AddLeaderboardEntry(ScriptContext& c, const Json& args) {
    RequireRole(c, {Role::Server, Role::Admin}, "only dedicated servers post entries for others");
    const std::string board = TextArg(args, "leaderboardId", 128);
    const std::string playerId = TextArg(args, "PlayerIdRef", 128);
    if (!args.contains("score")) throw ApiError::BadRequest("\"score\" is required");
    c.leaderboards.CheckScore(args["score"]);
    c.leaderboards.Open(c.caller.environment, board);
    // The role check above admits any server; this one narrows it to a server that hosts the
    // player or runs the bot.
    RequireEntrant(c, playerId);
    return c.leaderboards.AddScore(c.caller.environment, board, playerId, EntryName(c, playerId), args["score"],
                                   args.value("metadata", Json(nullptr)));
}

bool IsIsoTimestamp(const std::string& text) {
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})?)");
    // The longest text the pattern accepts is 35 characters: 19 for date and time, 10 for the
    // fraction and 6 for the offset. The length test therefore refuses nothing the pattern would
    // take, and it keeps long input away from the regex.
    return text.size() <= 40 && std::regex_match(text, pattern);
}

void Require(bool ok, const std::string& message) {
    if (!ok) throw ApiError::BadRequest(message);
}

}  // namespace

void ScriptRegistry::Add(const std::string& name, Script script) { scripts_[name] = std::move(script); }

// Names match exactly, including case. No role is checked here, so a script that needs one must
// call RequireRole itself.
Json ScriptRegistry::Run(const std::string& name, ScriptContext& context, const Json& args) const {
    const auto it = scripts_.find(name);
    if (it == scripts_.end()) throw ApiError::NotFound("unknown script '" + name + "'");
    return it->second(context, args);
}

// The strings are what Run looks up and need not equal the function names, as with
// Missions_DataManagement; changing one breaks callers that send it.
ScriptRegistry ScriptRegistry::WithGameScripts() {
    ScriptRegistry registry;
    registry.Add("TotalPlayerCount", TotalPlayerCount);
    registry.Add("GameVersionManagement", GameVersionManagement);
    registry.Add("DayNightCycleManagement", DayNightCycleManagement);
    registry.Add("NewServerGameConfig", NewServerGameConfig);
    registry.Add("Missions_DataManagement", MissionsDataManagement);
    registry.Add("PlayerDataUpdate_Management", PlayerDataUpdateManagement);
    registry.Add("DeleteLeaderboardEntry", DeleteLeaderboardEntry);
    registry.Add("ResetLeaderboard", ResetLeaderboard);
    registry.Add("uniqueUserName", UniqueUserName);
    registry.Add("AddLeaderboardEntry", AddLeaderboardEntry);
    return registry;
}

// Returns silently when the value fits its key and throws otherwise: bad request for a wrong
// shape, not found for an unknown key. The object test runs before the key is looked at, so an
// array under an unknown key is a bad request. Fields beyond those tested are let through.
void CheckOperatorData(const std::string& key, const Json& v) {
    // Empty text passes, so downtimeMessage may be blank; the limit is 1024 bytes.
    auto isText = [&](const char* m) { return v.contains(m) && v[m].is_string() && v[m].get<std::string>().size() <= 1024; };
    auto isBool = [&](const char* m) { return v.contains(m) && v[m].is_boolean(); };
    auto isInt = [&](const char* m) { return v.contains(m) && v[m].is_number_integer() && v[m].get<int64_t>() >= 0; };
    Require(v.is_object(), key + " must be a JSON object");
    if (key == "gameVersion") {
        Require(isText("latestGameVersion") && isText("downtimeMessage") && isBool("isDowntimeScheduled") &&
                    isBool("isForceUpdateRequired"),
                "gameVersion needs latestGameVersion, downtimeMessage (text), isDowntimeScheduled and "
                "isForceUpdateRequired (true or false)");
    } else if (key == "dayNightCycle") {
        Require(v.contains("startTime") && v["startTime"].is_number() && v.contains("minuteDuration") &&
                    v["minuteDuration"].is_number() && v["minuteDuration"].get<double>() > 0,
                "dayNightCycle needs startTime and a positive minuteDuration");
    } else if (key == "missions") {
        Require(v.contains("MissionConfigData") && v["MissionConfigData"].is_array(),
                "missions needs the list MissionConfigData");
    } else if (key == "dataReset") {
        // isText must run before the get on the next line, which throws on a value that is not a
        // string; && keeps that order.
        Require(v.contains("KeysToReset") && v["KeysToReset"].is_array() && isText("ResetTimestamp") &&
                    IsIsoTimestamp(v["ResetTimestamp"].get<std::string>()),
                "dataReset needs KeysToReset (list of keys) and ResetTimestamp (ISO 8601)");
        for (const Json& k : v["KeysToReset"]) Require(k.is_string(), "KeysToReset holds record keys");
    } else if (key.starts_with("serverConfig/")) {
        // The whole key has to match, so serverConfig/7 and serverConfig/03 are refused. The range
        // repeats kMapCount, so adding a map means changing both.
        static const std::regex mapPattern(R"(serverConfig/[0-6])");
        Require(std::regex_match(key, mapPattern), "serverConfig is per map, 0 to 6");
        Require(isInt("delayBetweenPlayers") && isInt("maxPlayerAllowed") && isInt("maxBotCount") &&
                    v.contains("botConfig") && v["botConfig"].is_array() && v["botConfig"].size() <= 20,
                "serverConfig needs delayBetweenPlayers, maxPlayerAllowed, maxBotCount and up to 20 botConfig");
        for (const Json& bot : v["botConfig"]) {
            // ConfiguredBotName compares botID and returns botName as text, so both must be
            // strings here.
            Require(bot.is_object() && bot.contains("botName") && bot["botName"].is_string() && bot.contains("botID") &&
                        bot["botID"].is_string(),
                    "botConfig entries need botName and botID");
        }
    } else {
        throw ApiError::NotFound("unknown operator data '" + key + "'");
    }
}

}  // namespace bm::services
