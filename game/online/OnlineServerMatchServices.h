// The server's match-flow calls made through the script and leaderboard facades, whose services
// client must be signed in with the server identity (the backend refuses these calls to players).
#pragma once

#include "game/online/ServerMatchServices.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace game {

class OnlineServerMatchServices final : public ServerMatchServices {
public:
    OnlineServerMatchServices() = default;

    void SetPlayerCount(int newCount, int serverID) override;
    void QueueBotLeaderboardEntry(const std::string& leaderboardId, const std::string& botId, float timer,
                                  int killCount) override;
    void SendTheStopWatchTimerValueForBot(const std::string& leaderboardId, const std::string& id, float timer,
                                          int killCount) override;
    void HandlePlayerCountAndInGameLeaderboard(const std::string& playerId) override;

    // Bot entries posted and not yet answered.
    size_t QueuedBotEntryCount() const;

private:
    // Shared with calls in flight, which may answer after this object is gone.
    struct Pending {
        std::mutex mutex;
        std::set<std::string> keys;
    };
    void PostBotEntry(const std::string& leaderboardId, const std::string& id, float timer, int killCount,
                      const std::string& pendingKey);

    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace game
