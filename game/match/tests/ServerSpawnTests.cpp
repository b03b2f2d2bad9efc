// The spawn queues, character spawn at the map's spawn points, the loadouts, respawns and the
// queue-position messages.
#include "engine/core/LogCapture.h"
#include "game/match/ConnectionViewerSystem.h"
#include "game/match/tests/MatchServerFixture.h"
#include "game/player/CharacterViewSetupTag.h"
#include "game/player/PlayerPersistedDataComponent.h"

namespace game::testing {
namespace {

// All three join in the same tick, so this also fixes the order: the queue keeps the order of
// connecting, and each place further back costs one more second.
TEST_F(MatchServerTest, ThreeSpectatorsGetDelaysElevenToThirteenAndPositionsOneToThree) {
    std::vector<bm::Entity> spectators;
    for (int i = 0; i < 3; ++i) {
        spectators.push_back(Connect());
        SendJoin(spectators.back(), {.Id = "s" + std::to_string(i), .Spectator = true});
    }
    Tick();
    PlaybackOnly();
    EXPECT_TRUE(Singleton().FastPass_PlayerQueue->empty());
    // The joins have already left the join queue for the timer queue, in the order the connections
    // were made.
    EXPECT_EQ(*Singleton().FastPass_Player_TimerQueue, spectators);
    for (int i = 0; i < 3; ++i) {
        const auto messages = QueueMessages(spectators[size_t(i)]);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front().QueueIndex, i + 1);
        EXPECT_FLOAT_EQ(messages.front().Delay, float(11 + i));
    }
    for (const auto& request : SpawnRequests()) {
        // The requests are matched by connection because their own order is not relied on. The
        // request for spectators[1] gives at = 1 and a delay of 12; one for an unknown connection
        // would give at = 3 and fail against 14.
        const auto at = std::find(spectators.begin(), spectators.end(), request.ForConnection) - spectators.begin();
        EXPECT_FLOAT_EQ(request.Delay, float(11 + at));
    }
}

TEST_F(MatchServerTest, FullServerSendsPositionsOnlyAndNotEveryTick) {
    AddSpawnPoint({0, 0, 0});
    // With a limit of one, the first player alone fills the server.
    Singleton().MaxPlayerAllowed = 1;
    SendJoin(Connect(), {.Id = "playing"});
    Tick(3);
    // The place must really be taken before the second join, or the rest would test an open
    // server.
    ASSERT_EQ(Characters().size(), 1u);
    const bm::Entity waiting = Connect();
    SendJoin(waiting, {.Id = "waiting", .Spectator = true});
    Tick(2);
    // On a full server a waiting connection stays in the join queue and gets no spawn request,
    // only its position.
    EXPECT_EQ(Count<S::CharacterSpawnRequest>(), 0);
    EXPECT_EQ(Singleton().FastPass_PlayerQueue->size(), 1u);
    EXPECT_EQ(QueueMessages(waiting).size(), 1u);
    // Clears what was counted above, so the counts below cover new messages alone.
    DropSentMessages();
    // The same position is repeated once a second, not sixty times.
    Tick(59);
    // Silent after 59 more ticks and repeated by the 61st, which pins the repeat to about sixty
    // ticks with a little slack.
    EXPECT_EQ(QueueMessages(waiting).size(), 0u);
    Tick(2);
    EXPECT_EQ(QueueMessages(waiting).size(), 1u);
}

TEST_F(MatchServerTest, FullServerGivesAFreedPlaceToEachQueueInTurn) {
    AddSpawnPoint({0, 0, 0});
    Singleton().MaxPlayerAllowed = 1;
    const bm::Entity leaving = Connect();
    SendJoin(leaving, {.Id = "leaving"});
    Tick(3);
    const bm::Entity spectator = Connect();
    SendJoin(spectator, {.Id = "spectator", .Spectator = true});
    Tick(2);
    // A dead player in the respawn queue as well.
    const bm::Entity dead = Connect();
    // Joins as a spectator only to get into a queue; the next steps move it by hand to the respawn
    // queue, without a real death.
    SendJoin(dead, {.Id = "dead", .Spectator = true});
    Tick(2);
    // The ticks above must have queued the connection first: if find returned end(), erase would
    // be undefined behaviour.
    Singleton().FastPass_PlayerQueue->erase(std::find(Singleton().FastPass_PlayerQueue->begin(), Singleton().FastPass_PlayerQueue->end(), dead));
    Singleton().PlayerQueue->push_back(dead);
    Disconnect(leaving);
    Tick();
    PlaybackOnly();
    // AlternateAdd false: the respawn head goes first, which hands the turn to the join queue in the same pass.
    std::vector<bm::Entity> scheduled;
    for (const auto& request : SpawnRequests()) {
        // A freed place is given at once, unlike the delays from 11 upwards that spectators get
        // when they join an open server.
        EXPECT_FLOAT_EQ(request.Delay, 0.0f);
        scheduled.push_back(request.ForConnection);
    }
    // One place was freed and the limit is one, yet both heads are scheduled, one from each queue
    // in a single pass.
    EXPECT_EQ(scheduled.size(), 2u);
    EXPECT_NE(std::find(scheduled.begin(), scheduled.end(), dead), scheduled.end());
    EXPECT_NE(std::find(scheduled.begin(), scheduled.end(), spectator), scheduled.end());
    // The turn has changed hands twice, respawn to join and back again, so the flag ends where it
    // began.
    EXPECT_FALSE(Singleton().AlternateAdd);
}

TEST_F(MatchServerTest, SpawnPointsAreTakenInTurnAndTheLoadoutsDiffer) {
    // Three points for four humans, so the fourth has to wrap around to the first: 3 % 3 = 0.
    const bm::float3 points[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    for (const auto& p : points) AddSpawnPoint(p);
    AddSpawnPoint({9, 9, 9}, Map::BeachMap);  // another map's point is never used
    std::vector<bm::Entity> humans;
    for (int i = 0; i < 4; ++i) {
        humans.push_back(Connect());
        SendJoin(humans.back(), {.Id = "h" + std::to_string(i)});
    }
    Tick(3);
    ASSERT_EQ(Characters().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const bm::Entity character = CharacterOf(humans[size_t(i)]);
        EXPECT_EQ(world_.GetComponent<bm::LocalTransform>(character).Position, points[i % 3]) << i;
    }

    // Human: weapon 0 and a grenade, character, player and camera owned by the connection.
    const bm::Entity human = CharacterOf(humans[0]);
    const ActiveWeapon humanWeapon = world_.GetComponent<ActiveWeapon>(human);
    EXPECT_EQ(humanWeapon.WeaponIndex, 0u);
    // The index is kept both on the character's ActiveWeapon and on the weapon entity itself, and
    // the two have to agree.
    EXPECT_EQ(world_.GetComponent<BaseWeapon>(humanWeapon.Entity).WeaponIndex, 0u);
    ASSERT_TRUE(world_.Exists(humanWeapon.GrenadeEntity));
    EXPECT_TRUE(world_.GetComponent<BaseWeapon>(humanWeapon.GrenadeEntity).IsGrenade);
    EXPECT_EQ(world_.GetComponent<bm::GhostOwner>(humanWeapon.Entity).NetworkId, 1);
    const bm::Entity camera = world_.GetComponent<ThirdPersonPlayer>(PlayerOf(humans[0])).ControlledCamera;
    EXPECT_EQ(world_.GetComponent<CharacterViewSetupTag>(human).CameraEntity, camera);
    EXPECT_FALSE(world_.GetComponent<S::BotComponent>(human).IsThisBot);
    const auto owned = world_.GetBuffer<S::ClientOwnedEntities>(humans[0]);
    // Stops the test here on a wrong length, before entries 1 and 2 are read.
    ASSERT_EQ(owned.Length(), 3);
    EXPECT_EQ(owned[1].Entity, human);
    EXPECT_EQ(owned[2].Entity, camera);

    // Bot: weapon 1, no grenade, an active bot record on the character.
    Singleton().MaxBotCount = 1;
    Tick(70);
    // Stays null if no character is marked as a bot, which the assertion after the loop catches.
    bm::Entity bot;
    for (const bm::Entity c : Characters()) {
        if (world_.GetComponent<S::BotComponent>(c).IsThisBot) bot = c;
    }
    ASSERT_FALSE(bot.IsNull());
    const ActiveWeapon botWeapon = world_.GetComponent<ActiveWeapon>(bot);
    EXPECT_EQ(botWeapon.WeaponIndex, 1u);
    EXPECT_EQ(world_.GetComponent<BaseWeapon>(botWeapon.Entity).WeaponIndex, 1u);
    EXPECT_TRUE(botWeapon.GrenadeEntity.IsNull());
    const S::BotComponent record = world_.GetComponent<S::BotComponent>(bot);
    EXPECT_TRUE(record.IsActive);
    // Bots have no connection, so the id comes from the bot record; the first human's weapon above
    // carries 1.
    EXPECT_EQ(record.NetworkId, 1000);
    // Bots share the rotation with humans: the four humans took points 0, 1, 2 and 0, so the fifth
    // spawn gets 4 % 3 = 1.
    EXPECT_EQ(world_.GetComponent<bm::LocalTransform>(bot).Position, points[1]);
}

TEST_F(MatchServerTest, MapWithoutSpawnPointsKeepsTheRequestWaiting) {
    const bm::Entity connection = Connect();
    SendJoin(connection, {});
    bm::LogCapture log;
    Tick(10);
    EXPECT_TRUE(Characters().empty());
    EXPECT_EQ(Count<S::CharacterSpawnRequest>(), 1);
    // Ten ticks with the request pending give one log line, so the warning is not repeated on each
    // retry.
    EXPECT_EQ(log.Count("[Server] No spawn point"), 1u);
    AddSpawnPoint({5, 0, 5});
    Tick(2);
    // The waiting request is served once a point exists; the client does not have to join again.
    EXPECT_EQ(Characters().size(), 1u);
}

TEST_F(MatchServerTest, RespawnMakesOneNewCharacterAndKeepsTheCamera) {
    AddSpawnPoint({0, 0, 0});
    const bm::Entity connection = Connect();
    SendJoin(connection, {.Id = "real-id"});
    Tick(3);
    const bm::Entity first = CharacterOf(connection);
    const bm::Entity camera = world_.GetComponent<ThirdPersonPlayer>(PlayerOf(connection)).ControlledCamera;

    // Alive: a respawn request is ignored.
    SendRpc(connection, ClientGameSystem_RespawnRequest{bm::FixedString64Bytes("real-id")});
    Tick(2);
    EXPECT_TRUE(Singleton().PlayerQueue->empty());
    EXPECT_TRUE(Singleton().Player_TimerQueue->empty());
    EXPECT_EQ(Count<S::CharacterSpawnRequest>(), 0);

    world_.GetComponentRW<Health>(first).CurrentHealth = 0.0f;
    // Leaves time for the death to be handled and the old character to be destroyed.
    Tick(30);
    EXPECT_FALSE(world_.Exists(first));
    // Asked twice, naming someone else: one respawn, and the entry removed is the joined id.
    SendRpc(connection, ClientGameSystem_RespawnRequest{bm::FixedString64Bytes("victim-id")});
    // Two requests arrive in one tick and a third after the player is already queued, so both
    // kinds of duplicate are covered.
    SendRpc(connection, ClientGameSystem_RespawnRequest{bm::FixedString64Bytes("victim-id")});
    Tick();
    SendRpc(connection, ClientGameSystem_RespawnRequest{bm::FixedString64Bytes("victim-id")});
    Tick();
    // The id in the message is ignored in favour of the one the connection joined with, and the
    // removal happens once for three requests.
    EXPECT_EQ(services_.Removed, std::vector<std::string>{"real-id"});
    EXPECT_EQ(Count<S::CharacterSpawnRequest>(), 1);
    // Turns twelve seconds into a number of ticks, enough for the respawn delay to run out.
    Tick(int(12.0f / kStep));
    ASSERT_EQ(Characters().size(), 1u);
    EXPECT_NE(CharacterOf(connection), first);
    EXPECT_EQ(world_.GetComponent<ThirdPersonPlayer>(PlayerOf(connection)).ControlledCamera, camera);
    EXPECT_EQ(Count<OwningPlayer>(), 2);  // one character, one camera
}

TEST_F(MatchServerTest, CarriedOverKillCountLandsOnTheFirstCharacter) {
    AddSpawnPoint({0, 0, 0});
    const bm::Entity connection = Connect();
    SendJoin(connection, {.Spectator = true, .Kills = 7});
    Tick(5);
    // A spectator has no character to hold a score, so the count waits on the player entity.
    EXPECT_TRUE(world_.HasComponent<PlayerPersistedDataComponent>(PlayerOf(connection)));
    Singleton().AcceptJoins = true;
    SendRpc<ClientGameSystem_PlayerRoleChangeRequest>(connection);
    Tick(4);
    EXPECT_EQ(world_.GetComponent<PlayerScore>(CharacterOf(connection)).Kills, 7);
    // The stored count is removed once handed over, so it cannot be applied a second time.
    EXPECT_FALSE(world_.HasComponent<PlayerPersistedDataComponent>(PlayerOf(connection)));
}

TEST_F(MatchServerTest, ConnectionViewerFollowsThePlayersCharacterAndKeepsItsLastPlace) {
    AddSpawnPoint({300, 0, -200});
    const bm::Entity connection = Connect();
    SendJoin(connection, {});
    Tick(3);
    const bm::Entity character = CharacterOf(connection);
    ASSERT_TRUE(world_.Exists(character));
    auto& viewer = world_.GetOrCreateSystem<ConnectionViewerSystem>();
    // The system is updated by hand, without a server tick, so nothing else moves the character
    // between the checks.
    viewer.Update();
    // Reads the component afresh at each call, so the same lambda serves before and after every
    // move.
    const auto placed = [&] { return world_.GetComponent<bm::GhostConnectionPosition>(connection).Position; };
    EXPECT_EQ(placed(), world_.GetComponent<bm::LocalTransform>(character).Position);
    EXPECT_GT(glm::length(placed()), 100.0f);  // far from the origin the snapshots once judged from

    world_.GetComponentRW<bm::LocalTransform>(character).Position = {350, 2, -180};
    viewer.Update();
    EXPECT_EQ(placed(), bm::float3(350, 2, -180));

    // Between characters (the player entity has no place of its own) the last place stands.
    world_.DestroyEntity(character);
    viewer.Update();
    EXPECT_EQ(placed(), bm::float3(350, 2, -180));
}

}  // namespace
}  // namespace game::testing
