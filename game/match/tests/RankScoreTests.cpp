// Live ranks on the server from a leaderboard read the test answers by hand, and the client's
// counters, killed notice and kill feed handed to the HUD.
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "game/match/PlayerRankUpdateSystem.h"
#include "game/match/UpdateScoreRankingSystem.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/ui/PlayerInputHandler.h"
#include "game/world/NameTagProxy.h"

#include <gtest/gtest.h>

#include <memory>

namespace game {
namespace {

// Checks ranks on a server world and score display on a client world by stepping each world by
// hand. LiveRank swaps the static ReadPage hook for one that keeps the callback, so a test chooses
// when, and how often, the leaderboard answers. ScoreDisplay changes PlayerScore on characters,
// steps the client world once and then reads what reached the HUD fields and the name tag. Both
// depend on that order: a changed score or an answered read shows up only after a further step.
constexpr float kStep = 1.0f / 60.0f;

class LiveRank : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerRankUpdateSystem::ReadPage = [this](const std::string& board, int offset, int limit, LeaderboardUtils::Done done) {
            EXPECT_EQ(board, "InGameLiveLeaderboard");
            EXPECT_EQ(offset, 0);
            EXPECT_EQ(limit, 50);
            ++reads_;
            // The callback is stored instead of called, which leaves the read unanswered until the
            // test invokes it.
            pending_ = std::move(done);
        };
        world_ = std::make_unique<bm::World>("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
        world_->GetOrCreateSystem<PlayerRankUpdateSystem>();
    }
    // The hook is static and the test's lambda captures this fixture, so it must be put back
    // before the fixture is destroyed.
    void TearDown() override { PlayerRankUpdateSystem::ReadPage = &LeaderboardUtils::GetPaginatedScores; }

    // Builds the pair a rank travels through: a player entity that holds the id and points to a
    // character entity that holds the score. The character is returned because Rank() reads from
    // it.
    bm::Entity Player(const char* id, int rank) {
        const bm::Entity character = world_->CreateEntity<ThirdPersonCharacterComponent>();
        PlayerScore score;
        score.playerRank = rank;
        world_->AddComponent(character, score);
        world_->AddComponent(world_->CreateEntity(),
                             ThirdPersonPlayer{{}, bm::FixedString64Bytes(id), 0, character, bm::Entity::Null, false});
        return character;
    }
    static bm::LeaderboardEntry Row(const char* id, int64_t rank) {
        bm::LeaderboardEntry e;
        e.playerId = id;
        e.rank = rank;
        return e;
    }
    int Rank(bm::Entity character) { return world_->GetComponent<PlayerScore>(character).playerRank; }

    std::unique_ptr<bm::World> world_;
    LeaderboardUtils::Done pending_;
    int reads_ = 0;
};

TEST_F(LiveRank, ListedPlayersGetTheirRankAndOthersKeepTheirs) {
    const bm::Entity top = Player("a", 0);
    const bm::Entity twice = Player("b", 0);
    const bm::Entity beyondThePage = Player("c", 7);
    // 299 steps of 1/60 s come to about 4.98 s, just short of the first read. The two steps after
    // the check reach about 5.02 s, so rounding in the summed time cannot decide the result.
    for (int i = 0; i < 299; ++i) world_->Step(kStep);
    EXPECT_EQ(reads_, 0);
    world_->Step(kStep);
    world_->Step(kStep);
    ASSERT_EQ(reads_, 1);
    // Ten more seconds, twice the time the first read took to start.
    for (int i = 0; i < 600; ++i) world_->Step(kStep);
    EXPECT_EQ(reads_, 1) << "no second read while the first is out";

    // Rows count ranks from 0 and the score from 1: "a" goes from row rank 0 to 1, and "b" ends at
    // 9 + 1 = 10, not 3 + 1 = 4. "c" has no row and keeps its 7.
    pending_(LeaderboardUtils::Entries{Row("a", 0), Row("b", 3), Row("b", 9)});
    world_->Step(kStep);
    EXPECT_EQ(Rank(top), 1);
    EXPECT_EQ(Rank(twice), 10) << "the later row of the same player wins";
    EXPECT_EQ(Rank(beyondThePage), 7);
    world_->Step(kStep);
    EXPECT_EQ(reads_, 2) << "the overdue read starts once the first has answered";
}

TEST_F(LiveRank, AnAnswerAfterTheWorldIsGoneTouchesNothing) {
    Player("a", 0);
    for (int i = 0; i < 301; ++i) world_->Step(kStep);
    ASSERT_TRUE(pending_);
    // The callback outlives the world here. It is then called with rows and again with no result,
    // and neither call may reach the destroyed world.
    world_.reset();
    pending_(LeaderboardUtils::Entries{Row("a", 0)});
    pending_(std::nullopt);
}

class ScoreDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        hud_.Awake();
        // A leftover count, so that the zero expected before the first step proves a reset and not
        // just a default value.
        hud_.playerScoreData.Kills = 9;
        world_.GetOrCreateSystem<UpdateScoreRankingSystem>();
        const bm::Entity player = world_.CreateEntity<bm::GhostOwnerIsLocal>();
        world_.AddComponent(player, ThirdPersonPlayer{});
        local_ = Character(true, 0);
    }
    bm::Entity Character(bool local, int kills) {
        const bm::Entity e = world_.CreateEntity();
        ThirdPersonCharacterComponent component;
        // The rank is shown on this separate socket entity, not on the character, so each
        // character needs its own.
        component.NameTagSocketEntity = world_.CreateEntity<NameTagProxy>();
        world_.AddComponent(e, component);
        PlayerScore score;
        score.Kills = kills;
        world_.AddComponent(e, score);
        if (local) world_.AddComponent<bm::GhostOwnerIsLocal>(e);
        return e;
    }
    // Changes the score without stepping the world, so a test can alter more fields, such as
    // Finishers, before the HUD sees them together.
    void Kill(bm::Entity killer, const char* victim, const char* by) {
        PlayerScore& s = world_.GetComponentRW<PlayerScore>(killer);
        s.Kills += 1;
        s.KilledPlayer = victim;
        s.KilledBy = by;
    }

    // Declared before world_ and therefore destroyed after it, so the HUD is still there while the
    // world and its systems go.
    PlayerInputHandler hud_;
    bm::World world_{"ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
    bm::Entity local_;
};

TEST_F(ScoreDisplay, CountersNoticeAndFeedFollowTheKills) {
    EXPECT_EQ(hud_.playerScoreData.Kills, 0) << "a new client world starts the counters from zero";
    const bm::Entity lateJoinerSees = Character(false, 5);
    world_.Step(kStep);
    world_.Step(kStep);
    EXPECT_TRUE(hud_.recentKills.empty()) << "kills made before this client came make no rows";

    Kill(local_, "Ada", "Ada");  // a kill of oneself
    world_.Step(kStep);
    EXPECT_EQ(hud_.playerScoreData.Kills, 1);
    EXPECT_FALSE(hud_.isKilledTextShown);
    EXPECT_TRUE(hud_.recentKills.empty());

    Kill(local_, "Bo", "Ada");
    world_.GetComponentRW<PlayerScore>(local_).Finishers = 1;
    world_.Step(kStep);
    EXPECT_EQ(hud_.playerScoreData.Kills, 2);
    EXPECT_EQ(hud_.playerScoreData.Finishers, 1);
    EXPECT_EQ(hud_.killedText, "KILLED  <color=red>Bo</color>");
    ASSERT_EQ(hud_.recentKills.size(), 1u);
    EXPECT_EQ(hud_.recentKills[0].killedPlayer, "Bo");
    EXPECT_EQ(hud_.recentKills[0].killedByPlayer, "Ada");

    // A character that is not local goes from 5 to 6 kills. That adds a feed row behind Bo's,
    // although the 5 it arrived with added none.
    Kill(lateJoinerSees, "Cy", "Dee");
    world_.GetComponentRW<PlayerScore>(lateJoinerSees).playerRank = 4;
    world_.Step(kStep);
    ASSERT_EQ(hud_.recentKills.size(), 2u);
    EXPECT_EQ(hud_.recentKills[1].killedPlayer, "Cy");
    const bm::Entity socket = world_.GetComponent<ThirdPersonCharacterComponent>(lateJoinerSees).NameTagSocketEntity;
    EXPECT_EQ(world_.GetComponent<NameTagProxy>(socket).PlayerRank, 4);
}

}  // namespace
}  // namespace game
