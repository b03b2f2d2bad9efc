// What the server's match loop asks of the online services: the player count of this server,
// bots' leaderboard entries, and removing a player who left from the live leaderboard. None of
// the calls waits; failures are logged by the implementation.
#pragma once

#include <array>
#include <string>

namespace game {

class ServerMatchServices {
public:
    static constexpr const char* kLiveLeaderboard = "InGameLiveLeaderboard";
    // Where a bot's survival time goes when it leaves: daily, weekly, then all-time.
    static constexpr std::array<const char*, 3> kBotLeaderboards = {"Daily_longestTimeInGame", "Weekly_longestTimeInGame",
                                                                   "longestTimeInGame"};

    virtual ~ServerMatchServices() = default;

    // The facade set for this process, else one over the process-wide services client once that
    // is signed in with a server identity; null otherwise (the callers then skip their calls).
    static ServerMatchServices* Instance();
    static void SetInstance(ServerMatchServices* instance);

    virtual void SetPlayerCount(int newCount, int serverID) = 0;
    // Posts one bot entry; a second one for the same bot and board while the first is still on
    // its way adds nothing.
    virtual void QueueBotLeaderboardEntry(const std::string& leaderboardId, const std::string& botId, float timer,
                                          int killCount) = 0;
    virtual void SendTheStopWatchTimerValueForBot(const std::string& leaderboardId, const std::string& id, float timer,
                                                  int killCount) = 0;
    // Removes the player's entry from the live leaderboard, if it has one.
    virtual void HandlePlayerCountAndInGameLeaderboard(const std::string& playerId) = 0;
};

}  // namespace game
