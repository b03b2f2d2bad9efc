// The match loop's services calls through the facades; each starts at once and its answer is
// only logged.
#include "game/online/OnlineServerMatchServices.h"

#include "engine/core/Log.h"
#include "game/online/CloudCodeUtils.h"
#include "game/online/LeaderboardUtils.h"

#include <cmath>

namespace game {

namespace {

// Forwards the match loop's calls to the script and leaderboard facades. A queued bot entry must
// name a known board and then claim a key in a set shared with the calls in flight; the key is
// freed by the post's callback, or at once when the score is refused here, and the same bot and
// board can then be queued again. Direct bot posts carry an empty key, so they skip both the board
// and the duplicate check. Removing a player looks up the live score first and asks for a deletion
// only when one is found.
bool IsKnownBotBoard(const std::string& leaderboardId) {
    if (leaderboardId == ServerMatchServices::kLiveLeaderboard) return true;
    for (const char* board : ServerMatchServices::kBotLeaderboards) {
        if (leaderboardId == board) return true;
    }
    return false;
}

}  // namespace

void OnlineServerMatchServices::SetPlayerCount(int newCount, int serverID) { CloudCodeUtils::SetPlayerCount(newCount, serverID); }

void OnlineServerMatchServices::QueueBotLeaderboardEntry(const std::string& leaderboardId, const std::string& botId, float timer,
                                                         int killCount) {
    if (!IsKnownBotBoard(leaderboardId)) {
        bm::Log::Error("Invalid leaderboard ID: {0}", leaderboardId);
        return;
    }
    const std::string key = leaderboardId + '\n' + botId;
    {
        // The lock must end before PostBotEntry: a refused entry calls release on this same
        // thread, and taking the non-recursive mutex twice would hang or worse.
        std::lock_guard lock(pending_->mutex);
        // insert reports false in second when the key is already there, so the check and the claim
        // are one step under the lock.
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
    LeaderboardUtils::SubmitLeaderboardEntry(leaderboardId, id, static_cast<double>(timer), LeaderboardUtils::KillsMetadata(killCount),
                                             release);
}

void OnlineServerMatchServices::HandlePlayerCountAndInGameLeaderboard(const std::string& playerId) {
    if (playerId.empty()) {
        bm::Log::Info("[HandlePlayerCountAndInGameLeaderboard] Player Id IsNullOrEmpty");
        return;
    }
    // The answer may come after this call has returned, so the lambda keeps its own copy of the id
    // and does not touch this object.
    LeaderboardUtils::GetScoresByPlayerIds(kLiveLeaderboard, {playerId}, [playerId](int found) {
        if (found > 0) CloudCodeUtils::DeleteLeaderboardEntry(kLiveLeaderboard, playerId);
    });
}

size_t OnlineServerMatchServices::QueuedBotEntryCount() const {
    // Direct posts are not counted, since they never enter the set.
    std::lock_guard lock(pending_->mutex);
    return pending_->keys.size();
}

}  // namespace game
