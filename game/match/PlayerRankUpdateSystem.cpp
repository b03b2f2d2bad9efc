// Live-leaderboard reads and the rank write-back on the server.
#include "game/match/PlayerRankUpdateSystem.h"

#include "engine/core/Log.h"
#include "game/player/PlayerScore.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"

#include <exception>
#include <string>
#include <unordered_map>

namespace game {

// Carries leaderboard ranks from an asynchronous read into the characters' scores. OnUpdate counts
// time and starts a read, the read's continuation adds rows to the shared state, and OnUpdate then
// writes those rows into the scores and empties the list. That state is made here, so OnCreate has
// to run before the first update, which relies on it.
void PlayerRankUpdateSystem::OnCreate() {
    RequireForUpdate(GetWorld().CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent>()));
    state_ = std::make_shared<State>();
}

void PlayerRankUpdateSystem::OnDestroy() { state_.reset(); }

void PlayerRankUpdateSystem::FetchLeaderboardData() {
    if (!state_ || state_->fetching || !ReadPage) return;
    // Set before the call because a continuation that runs at once clears it; set afterwards, it
    // would stay true and block later reads.
    state_->fetching = true;
    const std::weak_ptr<State> weak = state_;
    try {
        ReadPage(kLeaderboardId, 0, kPageSize, [weak](std::optional<LeaderboardUtils::Entries> entries) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) return;  // the system has gone; nothing to write into
            state->fetching = false;
            if (!entries) return;
            for (const bm::LeaderboardEntry& entry : *entries) {
                state->_leaderboardData.push_back(
                    {bm::FixedString64Bytes(entry.playerId), static_cast<int32_t>(entry.rank)});
            }
        });
    } catch (const std::exception& error) {
        // A read that throws may never answer, so the flag is cleared here to let the next one
        // start.
        state_->fetching = false;
        bm::Log::Warning("[PlayerRankUpdateSystem] Error fetching leaderboard data: {0}", error.what());
    }
}

void PlayerRankUpdateSystem::OnUpdate() {
    _rankUpdateTimer += Time().DeltaTime;
    // A read still out keeps the timer running, so the next read starts as soon as it has answered.
    if (_rankUpdateTimer >= kFetchSeconds && !state_->fetching) {
        _rankUpdateTimer = 0.0f;
        FetchLeaderboardData();
    }
    std::vector<PlayerLeaderboardEntryData>& rows = state_->_leaderboardData;
    if (rows.empty()) return;

    std::unordered_map<std::string, int32_t> ranks;
    ranks.reserve(rows.size());
    // If an id is listed twice, the later row wins.
    for (const PlayerLeaderboardEntryData& row : rows) ranks[std::string(row.PlayerId.View())] = row.Rank;

    bm::World& world = GetWorld();
    world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonPlayer>()).ForEach([&](const ThirdPersonPlayer& player) {
        if (!world.HasComponent<PlayerScore>(player.ControlledCharacter)) return;
        const auto found = ranks.find(std::string(player.PlayerId.View()));
        if (found == ranks.end()) return;
        // Ranks count from 0, so the top entry's 0 is stored as 1. Players who are not on the page
        // keep the rank they had.
        world.GetComponentRW<PlayerScore>(player.ControlledCharacter).playerRank = found->second + 1;
    });
    rows.clear();
}

}  // namespace game
