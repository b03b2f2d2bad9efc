// Join acceptance on the server: players and spectators, duplicate and untrusted joins, the join
// time-out and the change from spectator to player.
#include "engine/core/LogCapture.h"
#include "game/match/tests/MatchServerFixture.h"
#include "game/player/PlayerPersistedDataComponent.h"

#include <functional>
#include <vector>

namespace game::testing {
namespace {

// Sends join and role-change requests over test connections, ticks the server and checks what the
// connections, their players and the queues hold afterwards. An accepted join swaps the
// connection's PendingClient for JoinedClient, makes a player entity listed first in
// ClientOwnedEntities, sends an answer and creates a spawn request whose delay depends on the
// role. A refused or missing join leaves the connection pending, and a pending connection is
// dropped once JoinTimeout has passed. The last tests cover the copied game configuration and the
// map from network ids to connections. Entity changes recorded in a tick are visible only after
// playback, hence the PlaybackOnly() calls and extra ticks before many checks.
TEST_F(MatchServerTest, PlayerJoinSpawnsAtOnceSpectatorWaitsInTheQueue) {
    AddSpawnPoint({1, 0, 2});
    ChangeMaterialProperty dayNight;
    ChangeMaterialProperty::Instance = &dayNight;
    // Distinctive values, so the checks on the answers prove that the time and the minute length
    // were read from this object.
    dayNight.elapsedTime = 123.0f;
    dayNight.m_DayNightCycleInfo.minuteDuration = 30.0f;

    const bm::Entity player = Connect();
    const bm::Entity spectator = Connect();
    SendJoin(player, {.Name = "Ann", .Id = "ann-id"});
    SendJoin(spectator, {.Name = "Bob", .Id = "bob-id", .Spectator = true});
    bm::LogCapture log;
    Tick();
    EXPECT_TRUE(log.Contains("[DebugLog] [Server] Player.Name : Ann and PlayerId : ann-id"));
    EXPECT_TRUE(log.Contains("[DebugLog] [Server] User Joined Event Invoked Successfully"));
    // The spectator was scheduled at once with the first queue position's delay.
    EXPECT_TRUE(Singleton().FastPass_PlayerQueue->empty());
    ASSERT_EQ(Singleton().FastPass_Player_TimerQueue->size(), 1u);
    EXPECT_EQ(Singleton().FastPass_Player_TimerQueue->front(), spectator);

    PlaybackOnly();
    int answers = 0;
    // Asking for SendRpcCommandRequest as well counts only the answers that are on their way out
    // to a client.
    world_.Query<const S::JoinRequestAccepted, const bm::SendRpcCommandRequest>().ForEach(
        [&](const S::JoinRequestAccepted& accepted, const bm::SendRpcCommandRequest&) {
            EXPECT_FLOAT_EQ(accepted.currentDayNightTime, 123.0f);
            EXPECT_FLOAT_EQ(accepted.minuteDuration, 30.0f);
            ++answers;
        });
    EXPECT_EQ(answers, 2);
    std::vector<S::CharacterSpawnRequest> requests = SpawnRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // The player's delay of -1 means no wait at all, while the spectator has to wait 11 s.
        EXPECT_FLOAT_EQ(request.Delay, request.ForConnection == player ? -1.0f : 11.0f);
    }
    // Both roles end in the same joined state. They differ only in the spawn delay and, below, in
    // having a character.
    for (const bm::Entity connection : {player, spectator}) {
        EXPECT_TRUE(world_.HasComponent<S::JoinedClient>(connection));
        EXPECT_TRUE(world_.HasComponent<bm::NetworkStreamInGame>(connection));
        EXPECT_FALSE(world_.HasComponent<S::PendingClient>(connection));
        EXPECT_EQ(world_.GetBuffer<S::ClientOwnedEntities>(connection)[0].Entity, PlayerOf(connection));
    }
    EXPECT_EQ(world_.GetBuffer<S::ClientOwnedEntities>(spectator)[0].UASId, "bob-id");
    EXPECT_EQ(world_.GetComponent<bm::GhostOwner>(PlayerOf(player)).NetworkId, world_.GetComponent<bm::NetworkId>(player).Value);

    Tick(2);
    ASSERT_EQ(Characters().size(), 1u);
    const bm::Entity character = CharacterOf(player);
    EXPECT_TRUE(world_.Exists(character));
    EXPECT_EQ(world_.GetComponent<bm::LocalTransform>(character).Position, bm::float3(1, 0, 2));
    EXPECT_EQ(world_.GetComponent<OwningPlayer>(character).Entity, PlayerOf(player));
    // The spectator has a player entity from the start, but it controls nothing until the spawn
    // request runs out.
    EXPECT_TRUE(world_.GetComponent<ThirdPersonPlayer>(PlayerOf(spectator)).ControlledCharacter.IsNull());
}

TEST_F(MatchServerTest, TwoJoinRequestsInOneUpdateMakeOnePlayer) {
    const bm::Entity connection = Connect();
    SendJoin(connection, {.Id = "first"});
    SendJoin(connection, {.Id = "second"});
    Tick(2);
    EXPECT_EQ(Count<ThirdPersonPlayer>(), 1);
    // The losing request is consumed too. Left behind, it would be looked at again in every
    // update.
    EXPECT_EQ(Count<ClientGameSystem_JoinRequest>(), 0);
    EXPECT_EQ(world_.GetBuffer<S::ClientOwnedEntities>(connection).Length(), 1);
    // A later join from the joined connection changes nothing either.
    SendJoin(connection, {.Id = "third"});
    Tick(2);
    EXPECT_EQ(Count<ThirdPersonPlayer>(), 1);
    // The request handled first decides the identity, and neither "second" nor "third" may
    // overwrite it.
    EXPECT_EQ(world_.GetComponent<ThirdPersonPlayer>(PlayerOf(connection)).PlayerId, "first");
}

TEST_F(MatchServerTest, AFrameThatCatchesUpSeveralTicksHandlesEachRequestOnce) {
    AddSpawnPoint({1, 0, 2});
    const bm::Entity ann = Connect();
    const bm::Entity bob = Connect();
    SendJoin(ann, {.Name = "Ann", .Id = "ann-id"});
    SendJoin(bob, {.Name = "Bob", .Id = "bob-id"});
    // Each frame runs four ticks. If every tick of the first frame accepted both requests again,
    // there would be 4 x 2 = 8 players instead of 2.
    FrameOfTicks(4);
    FrameOfTicks(4);
    FrameOfTicks(4);
    Tick(2);
    EXPECT_EQ(Count<ThirdPersonPlayer>(), 2);
    EXPECT_EQ(Characters().size(), 2u);
    for (const bm::Entity connection : {ann, bob}) {
        // The player, its character and the character's weapon, each once.
        const auto owned = world_.GetBuffer<S::ClientOwnedEntities>(connection);
        int players = 0;
        // Only the entries that are players are counted, because the buffer also lists other
        // entities the connection owns.
        for (int i = 0; i < owned.Length(); ++i) players += world_.HasComponent<ThirdPersonPlayer>(owned[i].Entity) ? 1 : 0;
        EXPECT_EQ(players, 1);
        EXPECT_LE(owned.Length(), 3);
    }
    int answers = 0;
    world_.Query<const S::JoinRequestAccepted>().ForEach([&](const S::JoinRequestAccepted&) { ++answers; });
    EXPECT_EQ(answers, 2);
}

TEST_F(MatchServerTest, PeerFieldsAreCheckedBeforeTheyAreKept) {
    struct Case {
        int32_t visual, kills;
        int32_t expectedVisual, expectedKills;
    };
    // Looks 0 to 14 are kept, and anything outside, such as 15, -1 or 1 << 30, becomes 0. A
    // negative kill count becomes 0, and 2000000000 is cut to kMaxCarriedKillCount.
    const Case cases[] = {{3, 7, 3, 7}, {14, 0, 14, 0}, {15, 0, 0, 0}, {-1, -5, 0, 0}, {1 << 30, 2000000000, 0, S::kMaxCarriedKillCount}};
    std::vector<bm::Entity> connections;
    for (const Case& c : cases) {
        connections.push_back(Connect());
        SendJoin(connections.back(), {.Spectator = true, .Visual = c.visual, .Kills = c.kills});
    }
    Tick(2);
    for (size_t i = 0; i < connections.size(); ++i) {
        const bm::Entity player = PlayerOf(connections[i]);
        // The case index is added to the message, since all cases run in one test and would
        // otherwise look alike on failure.
        EXPECT_EQ(world_.GetComponent<ThirdPersonPlayer>(player).PlayerVisualIndex, cases[i].expectedVisual) << i;
        EXPECT_EQ(world_.GetComponent<PlayerPersistedDataComponent>(player).KillCount, cases[i].expectedKills) << i;
    }
}

TEST_F(MatchServerTest, JoinMustNameThePlayerTheConnectionWasAdmittedAs) {
    const bm::Entity honest = Connect();
    const bm::Entity impostor = Connect();
    // Both connections were admitted as "p-7", so the only difference between the two joins is the
    // id they claim.
    for (const bm::Entity c : {honest, impostor}) world_.AddComponent(c, bm::ConnectionPlayerId{bm::FixedString64Bytes("p-7")});
    SendJoin(honest, {.Id = "p-7"});
    SendJoin(impostor, {.Id = "p-8"});
    bm::LogCapture log;
    Tick(2);
    EXPECT_TRUE(world_.HasComponent<S::JoinedClient>(honest));
    EXPECT_FALSE(world_.HasComponent<S::JoinedClient>(impostor));
    // A refusal does not end the connection. It stays pending, just like one that never sent a
    // join.
    EXPECT_TRUE(world_.HasComponent<S::PendingClient>(impostor));
    EXPECT_TRUE(log.Contains("[Server] Join refused"));
    EXPECT_EQ(Count<ClientGameSystem_JoinRequest>(), 0);
}

TEST_F(MatchServerTest, ConnectionThatNeverJoinsTimesOutStrictlyAfterJoinTimeout) {
    // With ticks of 0.25 s, four of them add up to exactly 1.0 in floating point, so the boundary
    // itself can be tested without rounding.
    world_.GetComponentRW<GameResources>(resourcesEntity_).JoinTimeout = 1.0f;
    const bm::Entity connection = Connect();
    Tick(1, 0.25f);  // the pending marker lands at the next playback
    PlaybackOnly();
    ASSERT_TRUE(world_.HasComponent<S::PendingClient>(connection));
    ASSERT_TRUE(world_.HasComponent<bm::ConnectionState>(connection));
    Tick(4, 0.25f);  // exactly JoinTimeout
    EXPECT_FLOAT_EQ(world_.GetComponent<S::PendingClient>(connection).TimeConnected, 1.0f);
    PlaybackOnly();
    // At 1.0 the time equals the limit and the connection stays. The next tick makes it 1.25,
    // which is over the limit, and it goes.
    EXPECT_TRUE(world_.HasComponent<bm::NetworkId>(connection));
    Tick(1, 0.25f);
    PlaybackOnly();
    EXPECT_FALSE(world_.HasComponent<bm::NetworkId>(connection));
    // What the destroyed connection kept is cleared away too.
    Tick(2, 0.25f);
    EXPECT_FALSE(world_.Exists(connection));
}

TEST_F(MatchServerTest, RoleChangeSpawnsTheSpectatorNowOnceJoinsAreAccepted) {
    AddSpawnPoint({0, 0, 0});
    const bm::Entity spectator = Connect();
    SendJoin(spectator, {.Spectator = true});
    Tick(2);
    // The spectator already has one delayed spawn request. The role change has to reuse it, or two
    // characters would follow.
    ASSERT_EQ(SpawnRequests().size(), 1u);
    SendRpc<ClientGameSystem_PlayerRoleChangeRequest>(spectator);
    Tick(3);
    // Not before AcceptJoins: the request waits.
    EXPECT_EQ(Count<ClientGameSystem_PlayerRoleChangeRequest>(), 1);
    EXPECT_TRUE(Characters().empty());

    // This flag is all that held the role change back. The request sent three ticks earlier is
    // still there and is handled in the next update.
    Singleton().AcceptJoins = true;
    Tick();
    // The pending request was brought forward, not doubled, and carried out in the same update.
    EXPECT_TRUE(Singleton().FastPass_Player_TimerQueue->empty());
    Tick();
    EXPECT_EQ(Characters().size(), 1u);
    // No spawn request is left over, which together with the single character shows that no second
    // one was made.
    EXPECT_EQ(Count<S::CharacterSpawnRequest>(), 0);
    EXPECT_EQ(Count<ClientGameSystem_PlayerRoleChangeRequest>(), 0);
}

TEST_F(MatchServerTest, ConfigurationIsCopiedOncePerArrivalAndBotTablesAreCapped) {
    ChangeMaterialProperty dayNight;
    ChangeMaterialProperty::Instance = &dayNight;
    // DataUpdated is not set yet, so this tick leaves the singleton at its starting values.
    Tick();
    EXPECT_EQ(Singleton().MaxPlayerAllowed, 50);
    EXPECT_EQ(Singleton().DelayBetweenPlayers, 10);
    EXPECT_EQ(Singleton().MaxBotCount, 0);

    dayNight.m_GameConfigRef.maxPlayerAllowed = 8;
    dayNight.m_GameConfigRef.delayBetweenPlayers = 4;
    dayNight.m_GameConfigRef.maxBotCount = 25;
    for (int i = 0; i < 25; ++i) dayNight.m_GameConfigRef.botConfig.push_back({"Bot" + std::to_string(i), "id" + std::to_string(i)});
    dayNight.DataUpdated = true;
    Tick();
    // The server lowers the flag after copying, so later ticks do not copy again until new data
    // raises it.
    EXPECT_FALSE(dayNight.DataUpdated);
    EXPECT_EQ(Singleton().MaxPlayerAllowed, 8);
    EXPECT_EQ(Singleton().DelayBetweenPlayers, 4);
    EXPECT_EQ(Singleton().MaxBotCount, 25);

    // Bots past the twentieth have no table entry: they get no name, id or leaderboard posts.
    AddSpawnPoint({0, 0, 0});
    // Bots start only when a human has a character, hence the spawn point and the join before the
    // ticks.
    SendJoin(Connect(), {});
    Tick(30);
    std::vector<std::string> ids;
    world_.Query<const ThirdPersonPlayer, const S::BotComponent>().ForEach([&](const ThirdPersonPlayer& p, const S::BotComponent& b) {
        if (b.IsThisBot) ids.push_back(p.PlayerId.ToString());
    });
    ASSERT_EQ(ids.size(), 25u);
    // 25 bots less 20 table entries leaves 5 without an id. The last entry, index 19, must still
    // be used once.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string()), 5);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string("id19")), 1);
}

// The network-id map other systems look connections up in is kept between updates; after each
// change to the connections it names exactly the connections there are.
TEST_F(MatchServerTest, ConnectionMapFollowsConnectionsThatComeGoAndChange) {
    // Rebuilds the map from nothing by walking the connections, then compares it with the kept
    // one. try_emplace ignores an id already present, so the first entity with a shared id keeps
    // it, as the kept map must.
    const auto expectMapIsTheConnections = [&](const char* step) {
        S::ConnectionMap expected;
        world_.Query<const bm::NetworkId>().ForEach(
            [&](bm::Entity e, const bm::NetworkId& id) { expected.try_emplace(id.Value, e); });
        EXPECT_EQ(*Singleton().ConnectionEntityMap, expected) << step;
    };
    std::vector<bm::Entity> connections;
    for (int i = 0; i < 5; ++i) connections.push_back(Connect());
    Tick();
    expectMapIsTheConnections("first update");
    EXPECT_EQ(Singleton().ConnectionEntityMap->size(), 5u);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps run in order on the same world and build on each other: the id 77 set on
    // connections[2] is the one the twin shares later.
    const Step steps[] = {
        {"nothing changed", [] {}},
        {"one left", [&] { world_.DestroyEntity(connections[1]); }},
        {"one came", [&] { connections.push_back(Connect()); }},
        {"an id changed in place", [&] { world_.SetComponent(connections[2], bm::NetworkId{77}); }},
        {"a slot reused by a new entity", [&] {
             // Destroying and connecting without a tick between lets the new entity take the freed
             // slot, so an update that compared slots alone could miss the change.
             world_.DestroyEntity(connections[3]);
             Connect();
         }},
        {"two share an id (the first keeps it)", [&] {
             // A bare entity with only a NetworkId, since Connect() would give it an id of its
             // own.
             const bm::Entity twin = world_.CreateEntity();
             world_.AddComponent(twin, bm::NetworkId{77});
         }},
        {"written by a placeholder", [&] { Singleton().ConnectionEntityMap->insert_or_assign(500, connections[0]); }},
    };
    for (const Step& step : steps) {
        step.change();
        Tick();
        expectMapIsTheConnections(step.name);
        // A second update with nothing changed must leave the map right as well, which checks the
        // path where the kept map is reused.
        Tick();
        expectMapIsTheConnections(step.name);
    }
}

}  // namespace
}  // namespace game::testing
