// The named server-side scripts: one operation per use, each sending its small argument map and
// reading the script's JSON answer. Continuations run on the main thread; any failure is logged
// and gives absent (0 for the player count). The writes start and return at once.
#pragma once

#include "game/online/CloudSaveDataUtils.h"
#include "game/online/Missions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game {

class CloudCodeUtils {
public:
    struct CloudCodeResponse_PlayerCounts {
        int32_t playerCount = 0;
    };
    struct CloudCodeResponse_GameVersionInfo {
        std::string latestGameVersion;
        std::string downtimeMessage;
        bool isDowntimeScheduled = false;
        bool isForceUpdateRequired = false;
    };
    struct CloudCodeResponse_DayNightCycleInfo {
        float startTime = 0.0f;
        float minuteDuration = 0.0f;
    };
    struct BotConfig {
        std::string botName;
        std::string botID;
    };
    struct CloudCodeResponse_ServerGameConfig {
        int32_t delayBetweenPlayers = 0;
        int32_t maxPlayerAllowed = 0;
        int32_t maxBotCount = 0;
        std::vector<BotConfig> botConfig;
        // False when the answer had no player cap: the server then keeps the cap it has.
        bool hasMaxPlayerAllowed = true;
    };
    struct DeleteLeaderboardResponse {
        bool success = false;
        std::string error;
    };
    struct playerData {
        std::string created;  // date and time, as the service writes it
        std::string key;
        std::string modified;
        std::string value;
        std::string writeLock;
    };
    struct Result {
        std::vector<playerData> data;
        std::string id;
    };
    struct CloudCodeQueryResult {
        std::vector<Result> results;
    };

    template <typename T>
    using Done = std::function<void(std::optional<T>)>;

    static void GetPlayerCount(std::function<void(int32_t)> done);
    static void SetPlayerCount(int32_t newCount, int32_t serverID);
    static void ResetPlayerCount(int32_t serverID);
    static void GetLatestGameVersionInfo(Done<CloudCodeResponse_GameVersionInfo> done);
    static void GetDayNightCycleInfo(Done<CloudCodeResponse_DayNightCycleInfo> done);
    static void GetServerGameConfig(Done<CloudCodeResponse_ServerGameConfig> done);
    static void GetMissionConfig(Done<CloudCodeResponse_MissionConfigData> done);
    static void GetDataUpdateStatus(Done<CloudSaveDataUtils::DataUpdateStatus_Class> done);
    static void DeleteLeaderboardEntry(const std::string& leaderboardId, const std::string& PlayerIdRef);
    static void ResetLeaderboard(const std::string& leaderboardId);
    static void queryPlayerName(const std::string& playerName, Done<CloudCodeQueryResult> done);

    // The answers' readers; outside input, so members of the wrong type read as absent.
    static std::optional<CloudCodeResponse_ServerGameConfig> ParseServerGameConfig(const nlohmann::json& json);
    static std::optional<CloudCodeResponse_GameVersionInfo> ParseGameVersionInfo(const nlohmann::json& json);
};

}  // namespace game
