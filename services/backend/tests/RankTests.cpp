// Leaderboard ranks kept in memory: they agree with the database's own order through posts that
// win and lose, ties, deletions, archives and a reopened store, and an entry read a moment before
// its player improved still ranks among the other players.
#include "services/backend/RankIndex.h"
#include "services/backend/SqliteStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bm::services::testing {
namespace {

TEST(RankIndex, CountsOtherPlayersAheadOfAKey) {
    RankIndex index;
    using Kind = RankIndex::Change::Kind;
    index.Apply({{Kind::Set, "qa", "b", "p1", 50, 10},
                 {Kind::Set, "qa", "b", "p2", 50, 20},
                 {Kind::Set, "qa", "b", "p3", 50, 20},
                 {Kind::Set, "qa", "b", "p4", 90, 30},
                 {Kind::Set, "qa", "b", "p5", 10, 5},
                 {Kind::Set, "qa", "other", "p6", 99, 1},
                 {Kind::Set, "live", "b", "p7", 99, 1}});
    struct Case {
        const char* player;
        double score;
        int64_t updatedMs;
        int64_t ahead;
    };
    const Case cases[] = {
        {"p4", 90, 30, 0},   // best on the board; other boards and environments do not count
        {"p1", 50, 10, 1},   // equal scores: the earlier post first
        {"p2", 50, 20, 2},
        {"p3", 50, 20, 3},   // equal score and time: player id
        {"p5", 10, 5, 4},
        {"p0", 50, 20, 2},   // not on the board: where it would stand
        {"p5", 40, 1, 4},    // an older, better key of p5 than the one indexed: p5 is not ahead of itself
        {"p1", 20, 1, 3},    // p1's indexed entry is better than this key of its own: not counted
        {"p9", 1000, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.Ahead("qa", "b", c.player, c.score, c.updatedMs), c.ahead) << c.player << " " << c.score;
    }
    EXPECT_EQ(index.Count("qa", "b"), 5);

    // A better post moves the player; a removal and a cleared board take entries away.
    index.Apply({{Kind::Set, "qa", "b", "p5", 95, 40}, {Kind::Remove, "qa", "b", "p4", 0, 0}});
    EXPECT_EQ(index.Ahead("qa", "b", "p5", 95, 40), 0);
    EXPECT_EQ(index.Ahead("qa", "b", "p3", 50, 20), 3);
    EXPECT_EQ(index.Count("qa", "b"), 4);
    index.Apply({{Kind::Clear, "qa", "b", "", 0, 0}});
    EXPECT_EQ(index.Count("qa", "b"), 0);
    EXPECT_EQ(index.Ahead("qa", "b", "p3", 50, 20), 0);
    EXPECT_EQ(index.Count("qa", "other"), 1);
}

class StoreRankTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() / ("bm-rank-" + std::to_string(::getpid()) + ".db")).string();
        store_.emplace(path_);
    }
    void TearDown() override {
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
    }

    // Every entry's own rank is its place in the database's page order, and the total matches.
    void ExpectRanksMatchPages(const std::string& env, const std::string& board, const std::string& version = "") {
        const auto rows = store_->GetScores(env, board, version, 0, 1000);
        EXPECT_EQ(store_->CountScores(env, board, version), static_cast<int64_t>(rows.size())) << env << "/" << board;
        for (const LeaderboardEntryRow& row : rows) {
            const auto own = store_->GetEntry(env, board, version, row.playerId);
            ASSERT_TRUE(own) << row.playerId;
            EXPECT_EQ(own->rank, row.rank) << env << "/" << board << "/" << version << " " << row.playerId;
        }
    }

    std::string path_;
    std::optional<SqliteStore> store_;
};

TEST_F(StoreRankTest, RanksFollowTheDatabaseOrderThroughPostsDeletesArchivesAndReopening) {
    std::mt19937 random(7);
    const std::string envs[] = {"qa", "live"};
    const std::string boards[] = {"longestTimeInGame", "InGameLiveLeaderboard"};
    for (int i = 0; i < 400; ++i) {
        const std::string& env = envs[random() % 2];
        const std::string& board = boards[random() % 2];
        const std::string player = "player-" + std::to_string(random() % 40);
        if (random() % 10 == 0) {
            store_->DeleteEntry(env, board, player);
            continue;
        }
        // Few distinct scores and times, so ties on both are common.
        const double score = static_cast<double>(random() % 8) * 1.5;
        const int64_t updatedMs = 1000 + static_cast<int64_t>(random() % 5);
        const LeaderboardEntryRow answer = store_->UpsertBestScore(env, board, {player, "name", 0, score, "", updatedMs});
        // The answer is the stored, better entry, ranked as a fresh read ranks it.
        const auto stored = store_->GetEntry(env, board, "", player);
        ASSERT_TRUE(stored);
        EXPECT_GE(answer.score, score);
        EXPECT_EQ(answer.score, stored->score);
        EXPECT_EQ(answer.updatedMs, stored->updatedMs);
        EXPECT_EQ(answer.rank, stored->rank);
        if (i % 50 == 0) ExpectRanksMatchPages(env, board);
    }
    for (const auto& env : envs) {
        for (const auto& board : boards) ExpectRanksMatchPages(env, board);
    }

    store_->ArchiveBoard("qa", "longestTimeInGame", {"v1", 1, 2});
    EXPECT_EQ(store_->CountScores("qa", "longestTimeInGame", ""), 0);
    EXPECT_FALSE(store_->GetEntry("qa", "longestTimeInGame", "", "player-1"));
    ExpectRanksMatchPages("qa", "longestTimeInGame", "v1");
    store_->UpsertBestScore("qa", "longestTimeInGame", {"late", "name", 0, 3, "", 9});
    EXPECT_EQ(store_->GetEntry("qa", "longestTimeInGame", "", "late")->rank, 0);

    // A store opened afresh ranks what is on the disk.
    store_.reset();
    store_.emplace(path_);
    for (const auto& env : envs) {
        for (const auto& board : boards) ExpectRanksMatchPages(env, board);
    }
}

}  // namespace
}  // namespace bm::services::testing
