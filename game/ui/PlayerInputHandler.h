// The in-match HUD owner: survival stopwatch, kill counters, the killed notice and the recent-kills
// feed. Holds what the match hands it; the HUD screen draws from these fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game {

class PlayerInputHandler {
public:
    // The client's own score record, as the HUD and the missions count it.
    struct PlayerScoreData {
        int32_t Kills = 0;
        int32_t Finishers = 0;
        int32_t GrenadeKills = 0;
        float SurvivalTime = 0.0f;  // seconds
    };
    struct RecentKill {
        std::string killedPlayer;
        std::string killedByPlayer;
    };

    // Null while no HUD exists; callers then skip their calls.
    static PlayerInputHandler* Instance;

    PlayerInputHandler() = default;
    ~PlayerInputHandler();
    PlayerInputHandler(const PlayerInputHandler&) = delete;
    PlayerInputHandler& operator=(const PlayerInputHandler&) = delete;

    // Becomes Instance unless another one already is; false then.
    bool Awake();

    // Ignored while the player is dead and disconnected or switching servers.
    void SetStopWatchTimerValue(float time);
    void UpdateKillCount(int updatedKillCount, int updatedFinisherCount, int updatedGrenadeKillsCount);
    void AddKilledText(const std::string& killed);
    void AddRecentKillEntry(const std::string& killed, const std::string& killedBy);
    // A grenade left the local player's hand: the grenade button cools down for
    // grenadeCooldownDuration and the throw counts for the tracked missions.
    void OnGrenadeThrow();

    // "+m:ss" below 9 minutes, "+mm:ss" below an hour, "+hh:mm:ss" from an hour on.
    static std::string FormatStopWatch(float time);

    PlayerScoreData playerScoreData;
    std::string stopWatchText;
    std::string killCountText = "0";
    std::string killedText;
    bool isKilledTextShown = false;
    float grenadeCooldownDuration = 5.0f;  // seconds
    float grenadeCooldownRemaining = 0.0f;
    int32_t grenadesThrown = 0;
    std::vector<RecentKill> recentKills;
};

}  // namespace game
