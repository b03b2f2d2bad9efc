// The server's live ranks: every 5 seconds the first page of the live leaderboard is read and
// each listed player's rank is written into the score of that player's character.
#pragma once

#include "engine/core/FixedString.h"
#include "engine/ecs/SystemBase.h"
#include "game/online/LeaderboardUtils.h"

#include <functional>
#include <memory>
#include <vector>

namespace game {

struct PlayerLeaderboardEntryData {
    bm::FixedString64Bytes PlayerId;
    int32_t Rank = 0;  // counted from 0 for the top entry
};

class PlayerRankUpdateSystem : public bm::SystemBase {
public:
    static constexpr const char* kLeaderboardId = "InGameLiveLeaderboard";
    static constexpr float kFetchSeconds = 5.0f;
    static constexpr int kPageSize = 50;

    // How pages are read: board, offset, limit and the continuation. Tests replace it.
    using Fetcher = std::function<void(const std::string&, int, int, LeaderboardUtils::Done)>;
    static inline Fetcher ReadPage = &LeaderboardUtils::GetPaginatedScores;

    static void Declare(bm::SystemDeclaration& d) { d.RunsIn(bm::WorldFlags::Server); }
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Starts the read and returns at once; its rows wait for the next update. Not started while an
    // earlier read is still out.
    void FetchLeaderboardData();
    bool IsFetching() const { return state_ && state_->fetching; }

private:
    // Shared with the read in flight, which may answer after this system is gone.
    struct State {
        std::vector<PlayerLeaderboardEntryData> _leaderboardData;
        bool fetching = false;
    };
    std::shared_ptr<State> state_;
    float _rankUpdateTimer = 0.0f;
};

}  // namespace game
