// Bots (fake connections, looks, difficulty quotas, stopwatch reports, respawn), the player-count
// report, players leaving, the bots leaving with the last human, and the server's shutdown.
#include "engine/core/LogCapture.h"
#include "game/world/NavAgentComponent.h"

#include <set>
#include "game/common/MoveToLocalWorld.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/tests/MatchServerFixture.h"
#include "game/world/NavAgentDifficultyComponent.h"
#include "game/world/RenderEnvironment.h"

namespace game::testing {
namespace {

// Drives the server match world tick by tick and checks the outcome in the singleton's queues and
// counters, in entity counts and in the calls recorded by services_. The bot tests begin with
// StartWithHuman, which joins a human and publishes the configuration last, because bots start
// only once a human has a character. From there they follow bots through spawning, reporting,
// death and the departure of the last human. The remaining tests cover a leaving spectator and the
// server's shutdown, both on the plain fixture. Several checks hold only at an exact tick, so
// adding or removing a Tick() can change what they prove.
class BotTest : public MatchServerTest {
protected:
    // A human with a character, which is what lets bots start.
    bm::Entity StartWithHuman(Map map, int maxBots) {
        hosted_.gameInfo->Data.Map = map;
        AddSpawnPoint({0, 0, 0}, map);
        AddSpawnPoint({4, 0, 0}, map);
        const bm::Entity human = Connect();
        SendJoin(human, {.Id = "human"});
        ChangeMaterialProperty::Instance = &dayNight_;
        dayNight_.m_GameConfigRef = {10, 50, maxBots, {}};
        for (int i = 0; i < 20; ++i) dayNight_.m_GameConfigRef.botConfig.push_back({"Bot" + std::to_string(i), "bot-" + std::to_string(i)});
        Tick(2);
        EXPECT_TRUE(BotPlayers().empty());  // no character yet, so no bot
        // Raised only after the check above. The next tick copies the configuration, including
        // maxBots, and bots can follow.
        dayNight_.DataUpdated = true;
        return human;
    }
    ChangeMaterialProperty dayNight_;
    // Human characters carry a BotComponent as well, so the IsThisBot flag decides, not the
    // presence of the component.
    std::vector<bm::Entity> BotPlayers() {
        std::vector<bm::Entity> out;
        world_.Query<const ThirdPersonPlayer, const S::BotComponent>().ForEach([&](bm::Entity e, const S::BotComponent& b) {
            if (b.IsThisBot) out.push_back(e);
        });
        return out;
    }
};

TEST_F(BotTest, ThreeBotsOnBeachMapGetIdsLooksAndStaggeredSpawns) {
    StartWithHuman(Map::BeachMap, 3);
    std::vector<std::pair<int32_t, float>> delays;  // network id, delay when made
    for (int i = 0; i < 6; ++i) {
        Tick();
        // Plays back the entity changes recorded in the tick, so that new spawn requests can be
        // queried.
        PlaybackOnly();
        world_.Query<const S::CharacterSpawnRequest>().ForEach([&](const S::CharacterSpawnRequest& r) {
            if (!world_.HasComponent<S::BotComponent>(r.ForConnection)) return;
            const int32_t id = world_.GetComponent<bm::NetworkId>(r.ForConnection).Value;
            // A request can be seen in more than one round. Only the first delay seen for a
            // network id is kept, which is the one it was made with.
            if (std::none_of(delays.begin(), delays.end(), [&](auto& d) { return d.first == id; })) delays.push_back({id, r.Delay});
        });
    }
    // Bot i gets network id 1000 + i and a delay of i + 1 seconds: the third bot (i = 2) has id
    // 1002 and waits 3 s.
    const std::vector<std::pair<int32_t, float>> expected = {{1000, 1.0f}, {1001, 2.0f}, {1002, 3.0f}};
    EXPECT_EQ(delays, expected);
    EXPECT_EQ(Singleton().CurrentBotCount, 3);
    std::vector<int32_t> looks;
    for (const bm::Entity p : BotPlayers()) {
        looks.push_back(world_.GetComponent<ThirdPersonPlayer>(p).PlayerVisualIndex);
        EXPECT_EQ(world_.GetComponent<NavAgentDifficultyComponent>(p).BotDifficulty, 0);
        EXPECT_FLOAT_EQ(world_.GetComponent<NavAgentComponent>(p).pathFindInterval, 1.5f);
    }
    EXPECT_EQ(looks, (std::vector<int32_t>{10, 11, 12}));
    // 3.5 s outlasts the longest delay of 3 s, so the three bots stand beside the human, four
    // characters in all.
    Tick(int(3.5f / kStep));
    EXPECT_EQ(Characters().size(), 4u);
}

TEST_F(BotTest, LooksAndDifficultyQuotas) {
    EXPECT_EQ(S::GetBotVisualIndex(0), 10);
    EXPECT_EQ(S::GetBotVisualIndex(9), 19);
    // The first ten bots take looks 10 to 19, then the numbering starts again from 0: index 12
    // gives 12 - 10 = 2. Indexes 15 and 40 get look 0.
    EXPECT_EQ(S::GetBotVisualIndex(12), 2);
    EXPECT_EQ(S::GetBotVisualIndex(15), 0);
    EXPECT_EQ(S::GetBotVisualIndex(40), 0);

    StartWithHuman(Map::BeachMap, 12);
    Tick(14);
    int counts[3] = {};
    for (const bm::Entity p : BotPlayers()) {
        const NavAgentDifficultyComponent d = world_.GetComponent<NavAgentDifficultyComponent>(p);
        // BotDifficulty is used as an index here, so it has to stay within 0 to 2.
        ++counts[d.BotDifficulty];
        if (d.BotDifficulty == 2) {
            EXPECT_TRUE(d.canSprint);
        }
        if (d.BotDifficulty == 0) {
            EXPECT_GE(d.fireRateDelay, 0.5f);
        }
    }
    // Twelve bots on BeachMap split into five of difficulty 0, five of difficulty 1 and the
    // remaining two of difficulty 2.
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[1], 5);
    EXPECT_EQ(counts[2], 2);
}

TEST_F(BotTest, OtherMapsHaveOnlyEasyBotsAndNoHumanMeansNoBots) {
    // Bots are allowed here, but the only one connected is a spectator, who has no character. Ten
    // ticks must therefore make none.
    Singleton().MaxBotCount = 4;
    SendJoin(Connect(), {.Id = "watching", .Spectator = true});
    Tick(10);
    EXPECT_TRUE(BotPlayers().empty());
    StartWithHuman(Map::PolyTown, 6);
    Tick(10);
    // Six is one more than the five easy bots BeachMap grants, so a quota wrongly applied to this
    // map would show up.
    ASSERT_EQ(BotPlayers().size(), 6u);
    for (const bm::Entity p : BotPlayers()) EXPECT_EQ(world_.GetComponent<NavAgentDifficultyComponent>(p).BotDifficulty, 0);
}

TEST_F(BotTest, LiveBotReportsInItsFirstSecondThenEveryTenSeconds) {
    StartWithHuman(Map::BigCityMap, 1);
    // Replaced before the next tick, while DataUpdated is still raised, so the copy the server
    // takes already holds this id.
    dayNight_.m_GameConfigRef.botConfig[0] = {"Robo", "robo-1"};
    bm::Entity bot;
    for (int i = 0; i < 200 && bot.IsNull(); ++i) {
        Tick();
        for (const bm::Entity c : Characters()) {
            if (world_.GetComponent<S::BotComponent>(c).IsThisBot) bot = c;
        }
    }
    ASSERT_FALSE(bot.IsNull());
    const auto stopwatch = [&] { return world_.GetComponent<S::BotComponent>(bot).BotStopWatchTimer; };
    // Waits on the bot's own stopwatch, read afresh each time, instead of a tick count, because
    // the reports are due by that clock.
    const auto tickUntil = [&](float seconds) {
        while (stopwatch() < seconds) Tick();
    };
    tickUntil(0.5f);
    ASSERT_EQ(services_.Reports.size(), 1u);
    EXPECT_EQ(services_.Reports[0].Board, "InGameLiveLeaderboard");
    EXPECT_EQ(services_.Reports[0].Id, "robo-1");
    // Half a second past the ten-second mark, so the result does not depend on which tick crosses
    // it. The same holds for 20.5.
    tickUntil(10.5f);
    EXPECT_EQ(services_.Reports.size(), 2u);
    tickUntil(20.5f);
    EXPECT_EQ(services_.Reports.size(), 3u);
    EXPECT_NEAR(services_.Reports[2].Timer, 20.0f, 0.05f);
}

TEST_F(BotTest, DeadBotComesBackAfterItsRespawnTime) {
    StartWithHuman(Map::BigCityMap, 1);
    // The first bot's spawn delay is 1 s, so it has a character by now.
    Tick(int(1.2f / kStep));
    const std::vector<bm::Entity> bots = BotPlayers();
    ASSERT_EQ(bots.size(), 1u);
    const bm::Entity first = world_.GetComponent<ThirdPersonPlayer>(bots[0]).ControlledCharacter;
    ASSERT_TRUE(world_.Exists(first));
    world_.GetComponentRW<Health>(first).CurrentHealth = -3.0f;
    // The respawn time is bracketed: 4.9 s after the death the bot is in no queue, and 0.2 s
    // later, at 5.1 s, it is scheduled.
    Tick(int(4.9f / kStep));
    EXPECT_FALSE(world_.Exists(first));
    EXPECT_TRUE(Singleton().PlayerQueue->empty() && Singleton().Player_TimerQueue->empty());
    Tick(int(0.2f / kStep));
    // Queued like a respawning player (no position messages for a bot), then spawned anew.
    EXPECT_EQ(Singleton().Player_TimerQueue->size(), 1u);
    EXPECT_EQ(services_.Removed.size(), 1u);
    EXPECT_TRUE(world_.Query<const S::PlayerQueueIndexUpdate>().IsEmpty());
    Tick(int(12.0f / kStep));
    // The player entity bots[0] survives the death. Only the character it controls is replaced,
    // which is why CurrentBotCount stays at 1.
    const bm::Entity second = world_.GetComponent<ThirdPersonPlayer>(bots[0]).ControlledCharacter;
    EXPECT_TRUE(world_.Exists(second));
    EXPECT_NE(second, first);
    EXPECT_EQ(Characters().size(), 2u);
    EXPECT_EQ(Singleton().CurrentBotCount, 1);
}

TEST_F(BotTest, PlayerCountForThisMapEveryTwoSeconds) {
    StartWithHuman(Map::KingdomMapServer, 2);
    // Six seconds at one report every two gives three. The last one counts 3 players: the human
    // and two bots.
    Tick(int(6.0f / kStep) + 2);
    ASSERT_EQ(services_.PlayerCounts.size(), 3u);
    EXPECT_EQ(services_.PlayerCounts.back(), std::make_pair(3, int(Map::KingdomMapServer)));
}

TEST_F(BotTest, LastHumanLeavingTakesTheBotsWithItAfterTheirScoresArePosted) {
    const bm::Entity human = StartWithHuman(Map::BigCityMap, 3);
    Tick(int(4.5f / kStep));
    ASSERT_EQ(Characters().size(), 4u);
    // Taken while all bots live, as the figure the entity count must fall below once they are
    // gone.
    const int entitiesWithBots = world_.EntityCount();
    // Capturing starts before the disconnect, so a second destruction of the same entity anywhere
    // in the clean-up is counted at the end.
    bm::LogCapture log;
    Disconnect(human);
    Tick();  // the human's clean-up
    EXPECT_EQ(services_.Removed, std::vector<std::string>{"human"});
    EXPECT_TRUE(services_.Queued.empty());
    Tick();  // no human left: each bot posts to three boards and its connection ends
    ASSERT_EQ(services_.Queued.size(), 9u);
    // Three bots times three boards makes nine posts. Nine distinct pairs of board and id mean
    // that no bot posted twice to one board.
    std::set<std::pair<std::string, std::string>> distinct;
    for (const auto& entry : services_.Queued) distinct.insert({entry.Board, entry.Id});
    EXPECT_EQ(distinct.size(), 9u);
    EXPECT_EQ(services_.Queued[0].Board, "Daily_longestTimeInGame");
    EXPECT_EQ(services_.Queued[1].Board, "Weekly_longestTimeInGame");
    EXPECT_EQ(services_.Queued[2].Board, "longestTimeInGame");
    EXPECT_GT(services_.Queued[0].Timer, 0.0f);
    Tick();  // the bots' clean-up is queued
    Tick();
    EXPECT_TRUE(Characters().empty());
    EXPECT_TRUE(BotPlayers().empty());
    EXPECT_EQ(Count<S::BotComponent>(), 0);
    EXPECT_EQ(Count<bm::NetworkId>(), 0);
    EXPECT_LT(world_.EntityCount(), entitiesWithBots);
    // MaxBotCount would still allow three bots, but without a human character none may start.
    Tick(120);
    EXPECT_TRUE(BotPlayers().empty());  // not replaced
    // Every entity of the human and of each bot was destroyed exactly once.
    EXPECT_EQ(log.Count("does not exist"), 0u);
}

TEST_F(MatchServerTest, LeavingSpectatorAndScheduledPlayerAreTakenOutOfTheQueues) {
    const bm::Entity spectator = Connect();
    SendJoin(spectator, {.Id = "spec", .Spectator = true});
    Tick(2);
    // Fetched before the disconnect, since PlayerOf finds the player through its connection.
    const bm::Entity player = PlayerOf(spectator);
    ASSERT_EQ(Singleton().FastPass_Player_TimerQueue->size(), 1u);
    bm::LogCapture log;
    Disconnect(spectator);
    Tick(2);
    EXPECT_TRUE(Singleton().FastPass_Player_TimerQueue->empty());
    EXPECT_FALSE(world_.Exists(player));
    EXPECT_FALSE(world_.Exists(spectator));
    EXPECT_TRUE(log.Contains("Attention: Invoking UserLeftServer: Player (spec)"));
    EXPECT_EQ(log.Count("does not exist"), 0u);
    // Longer than the 11 s a first spectator waits, so a leftover request would have spawned its
    // character by now.
    Tick(int(12.0f / kStep));
    EXPECT_EQ(Count<S::CharacterSpawnRequest>(), 0);  // dropped without a spawn
    EXPECT_TRUE(Characters().empty());
}

TEST_F(MatchServerTest, ShutdownAsksForDisposalInTheFifthUpdate) {
    world_.AddComponent<S::DisconnectRequest>(world_.CreateEntity());
    // Counts entities carrying both components, so a request without MoveToLocalWorld would not be
    // counted.
    const auto disposeRequests = [&] { return Count<GameManagementSystem::DisposeServerWorldRequest, MoveToLocalWorld>(); };
    Tick(4);
    PlaybackOnly();
    EXPECT_EQ(disposeRequests(), 0);
    Tick();
    PlaybackOnly();
    EXPECT_EQ(disposeRequests(), 1);
    EXPECT_EQ(Count<S::DisconnectRequest>(), 0);
    EXPECT_EQ(Singleton().DisconnectionFramesCounter, 5);
}

TEST_F(MatchServerTest, ShutdownRemovesTheRenderEnvironmentFirst) {
    world_.AddComponent(world_.CreateEntity(), RenderEnvironment{});
    // A stale count already past five. The first update must start again and end at 1, so that the
    // four ticks below reach the fifth update and make exactly one request.
    Singleton().DisconnectionFramesCounter = 7;
    world_.AddComponent<S::DisconnectRequest>(world_.CreateEntity());
    Tick();
    EXPECT_EQ(Count<RenderEnvironment>(), 0);
    EXPECT_EQ(Singleton().DisconnectionFramesCounter, 1);
    Tick(4);
    PlaybackOnly();
    EXPECT_EQ((Count<GameManagementSystem::DisposeServerWorldRequest>()), 1);
}

}  // namespace
}  // namespace game::testing
