// Server-side script and leaderboard calls of the match loop; each starts at once and its
// answer is only logged.
#include "game/online/OnlineServerMatchServices.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesClient.h"

#include <cmath>

namespace game {

namespace {

bool IsKnownBotBoard(const std::string& leaderboardId) {
    if (leaderboardId == ServerMatchServices::kLiveLeaderboard) return true;
    for (const char* board : ServerMatchServices::kBotLeaderboards) {
        if (leaderboardId == board) return true;
    }
    return false;
}

}  // namespace

OnlineServerMatchServices::OnlineServerMatchServices(bm::ServicesClient& services) : services_(services) {}

void OnlineServerMatchServices::SetPlayerCount(int newCount, int serverID) {
    services_.CallScript("TotalPlayerCount", {{"action", "set"}, {"serverID", serverID}, {"newCount", newCount}})
        .Then([](bm::ServiceResult<nlohmann::json>& result) {
            if (!result.Ok()) bm::Log::Error("[ServerGameSystem] Error sending player count: {0}", result.Error());
        });
}

void OnlineServerMatchServices::QueueBotLeaderboardEntry(const std::string& leaderboardId, const std::string& botId, float timer,
                                                         int killCount) {
    if (!IsKnownBotBoard(leaderboardId)) {
        bm::Log::Error("Invalid leaderboard ID: {0}", leaderboardId);
        return;
    }
    const std::string key = leaderboardId + '\n' + botId;
    {
        std::lock_guard lock(pending_->mutex);
        if (!pending_->keys.insert(key).second) return;
    }
    PostBotEntry(leaderboardId, botId, timer, killCount, key);
}

void OnlineServerMatchServices::SendTheStopWatchTimerValueForBot(const std::string& leaderboardId, const std::string& id,
                                                                 float timer, int killCount) {
    PostBotEntry(leaderboardId, id, timer, killCount, {});
}

void OnlineServerMatchServices::PostBotEntry(const std::string& leaderboardId, const std::string& id, float timer, int killCount,
                                             const std::string& pendingKey) {
    const auto release = [pending = pending_, pendingKey] {
        if (pendingKey.empty()) return;
        std::lock_guard lock(pending->mutex);
        pending->keys.erase(pendingKey);
    };
    // The backend refuses scores that are not finite or negative; such a value is a fault here.
    if (id.empty() || !std::isfinite(timer) || timer < 0.0f) {
        bm::Log::Warning("[Server] [Bot] Leaderboard entry for '{0}' on {1} not sent: score {2}", id, leaderboardId, timer);
        release();
        return;
    }
    const nlohmann::json arguments{{"leaderboardId", leaderboardId},
                                   {"PlayerIdRef", id},
                                   {"score", static_cast<double>(timer)},
                                   {"metadata", {{"Kills", std::to_string(killCount)}}}};
    services_.CallScript("AddLeaderboardEntry", arguments)
        .Then([release, leaderboardId, id](bm::ServiceResult<nlohmann::json>& result) {
            if (!result.Ok()) {
                bm::Log::Error("[Server] [Bot] Leaderboard entry for '{0}' on {1} failed: {2}", id, leaderboardId, result.Error());
            }
            release();
        });
}

void OnlineServerMatchServices::HandlePlayerCountAndInGameLeaderboard(const std::string& playerId) {
    if (playerId.empty()) {
        bm::Log::Info("[HandlePlayerCountAndInGameLeaderboard] Player Id IsNullOrEmpty");
        return;
    }
    bm::ServicesClient& services = services_;
    services.GetScoresByPlayerIds(kLiveLeaderboard, {playerId})
        .Then([&services, playerId](bm::ServiceResult<std::vector<bm::LeaderboardEntry>>& found) {
            if (!found.Ok()) {
                bm::Log::Error("[HandlePlayerCountAndInGameLeaderboard] Looking up {0} failed: {1}", playerId, found.Error());
                return;
            }
            if (found.Value().empty()) return;
            services.CallScript("DeleteLeaderboardEntry", {{"leaderboardId", kLiveLeaderboard}, {"PlayerIdRef", playerId}})
                .Then([playerId](bm::ServiceResult<nlohmann::json>& deleted) {
                    if (!deleted.Ok()) {
                        bm::Log::Error("[HandlePlayerCountAndInGameLeaderboard] Deleting {0} failed: {1}", playerId,
                                       deleted.Error());
                    }
                });
        });
}

size_t OnlineServerMatchServices::QueuedBotEntryCount() const {
    std::lock_guard lock(pending_->mutex);
    return pending_->keys.size();
}

}  // namespace game
