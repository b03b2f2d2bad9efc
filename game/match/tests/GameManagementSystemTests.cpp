// World management: host and join requests, forwarded requests, the menu state and the menu
// backdrop scene, with a real local world and the game's own resources.
#include "engine/core/LogCapture.h"
#include "game/startup/tests/StartupFixture.h"

#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkTime.h"
#include "game/common/HandleWeaponSwapRequest.h"
#include "game/common/LocalGameData.h"
#include "game/common/MoveToClientWorld.h"
#include "game/common/MoveToServerWorld.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/ui/MenuUIHandler.h"

namespace game::testing {
namespace {

using Request = GameManagementSystem;

// Puts request components on entities of one local world, steps the worlds and reads what
// GameManagementSystem made of them: requests still waiting, worlds that now exist, the MenuState
// singleton and the log. Add, System and State go through local_, so they work only after SetUp.
// Some requests are used up in the local world, while others come out as a counterpart in the
// client or server world. Tests with a menu also share the static MenuUIHandler::Instance and its
// static events, which outlive a single test and have to be cleaned up.
class WorldManagement : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        local_ = &LocalWorldWithResources();
    }
    void TearDown() override {
        // The menus in these tests are locals of the test body and are already gone here, so the
        // static pointer is cleared before the base tear-down runs anything that might follow it.
        MenuUIHandler::Instance = nullptr;
        StartupFixture::TearDown();
    }

    // Each call makes a new entity, so adding the same request twice gives two separate requests
    // for Count to see. The default value lets requests without data be added by type alone.
    template <typename T>
    bm::Entity Add(const T& value = T{}) {
        const bm::Entity e = local_->CreateEntity();
        local_->AddComponent(e, value);
        return e;
    }
    template <typename T>
    int Count(bm::World& world) {
        return world.Query<const T>().CalculateEntityCount();
    }
    GameManagementSystem& System() { return *local_->GetExistingSystem<GameManagementSystem>(); }
    MenuState State() { return local_->GetSingleton<GameManagementSystem::Singleton>().MenuState; }
    static int ServerWorldCount() {
        int n = 0;
        for (const bm::World* w : bm::World::All()) n += bm::HasAny(w->Flags(), bm::WorldFlags::Server);
        return n;
    }
    static Request::HostRequest Host(int32_t map = 0) { return {bm::Endpoint::AnyIpv4(0), map}; }
    static Request::JoinRequest Join(int32_t map = 0) {
        Request::JoinRequest join;
        join.LocalPlayerName = "Ada";
        join.EndPoint = bm::Endpoint::LoopbackIpv4(9);  // nobody listens: the connection never completes
        join.mapName = map;
        return join;
    }

    bm::World* local_ = nullptr;
};

TEST_F(WorldManagement, TwoHostRequestsInOneUpdateMakeOneServerWorld) {
    Add(Host());
    Add(Host());
    bm::LogCapture log;
    StepAll();
    EXPECT_EQ(ServerWorldCount(), 1);
    // An update takes one host request: of the two, one is left for the next.
    EXPECT_EQ(Count<Request::HostRequest>(*local_), 1);
    EXPECT_TRUE(log.Contains("[DebugLog] Server World Created"));

    StepAll();
    EXPECT_EQ(ServerWorldCount(), 1);
    // The second request is used up as well, but with a server already standing it makes no world,
    // so the creation line stays at one over both updates.
    EXPECT_EQ(Count<Request::HostRequest>(*local_), 0);
    EXPECT_EQ(log.Count("[DebugLog] Server World Created"), 1u);
}

TEST_F(WorldManagement, DedicatedServerIsConnectingUntilItsMapHasLoadedThenInGame) {
    Add(Host(1));
    bm::LogCapture log;
    StepAll();
    ASSERT_NE(System().ServerWorld, nullptr);
    bm::World& server = *System().ServerWorld;
    EXPECT_FALSE(server.GetSingleton<ServerGameSystem::Singleton>().AcceptJoins);
    StepAll();
    EXPECT_EQ(State(), MenuState::Connecting);
    // The expected rate comes from default-constructed resources, so this holds only while the
    // fixture's resources keep the default tick settings.
    EXPECT_EQ(server.GetSingleton<bm::ClientServerTickRate>(), GameResources{}.GetClientServerTickRate());

    ASSERT_TRUE(StepUntil([&] { return State() == MenuState::InGame; }, 120));
    EXPECT_TRUE(server.GetSingleton<ServerGameSystem::Singleton>().AcceptJoins);
    EXPECT_EQ(log.Count("[Server] AcceptJoins : True"), 1u);
    EXPECT_EQ(Count<ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest>(server), 0);
}

TEST_F(WorldManagement, RequestForAMapTheResourcesDoNotHoldIsRefused) {
    // With 7 scenes the valid maps are 0 to 6, so 7 is the first past the end and -1 the first
    // below the start.
    Add(Host(7));
    Add(Join(-1));
    bm::LogCapture log;
    StepAll(2);
    EXPECT_EQ(WorldNames(), std::vector<std::string>{"Default World"});
    EXPECT_TRUE(log.Contains("[GameManagementSystem] Host request for map 7 refused: the game resources hold 7 map scenes"));
    EXPECT_TRUE(log.Contains("[GameManagementSystem] Join request for map -1 refused"));
    EXPECT_EQ(Count<Request::HostRequest>(*local_) + Count<Request::JoinRequest>(*local_), 0);
}

TEST_F(WorldManagement, ThreeDisconnectRequestsGiveOneRequestPerWorld) {
    Add(Host());
    Add(Join());
    StepAll();
    ASSERT_NE(FindWorld("ServerWorld"), nullptr);
    ASSERT_NE(FindWorld("ClientWorld"), nullptr);
    for (int i = 0; i < 3; ++i) Add<Request::DisconnectRequest>();

    StepAll();
    // All three go in one update, unlike host requests, which are taken one at a time, and each
    // world gets a single request out of them.
    EXPECT_EQ(Count<Request::DisconnectRequest>(*local_), 0);
    EXPECT_EQ(Count<ClientGameSystem::DisconnectRequest>(*FindWorld("ClientWorld")), 1);
    EXPECT_EQ(Count<ServerGameSystem::DisconnectRequest>(*FindWorld("ServerWorld")), 1);
    EXPECT_EQ(Count<MoveToClientWorld>(*local_) + Count<MoveToServerWorld>(*local_), 0);
    EXPECT_TRUE(System().DisconnectRequestFound);
}

TEST_F(WorldManagement, JoinMakesAClientWorldWithThePlayersDataAndForwardsMenuRequests) {
    Request::JoinRequest join = Join();
    join.LocalPlayerId = "p-1";
    join.Spectator = true;
    join.LocalPlayerVisualIndex = 2;
    Add(join);
    StepAll();
    bm::World* client = FindWorld("ClientWorld");
    ASSERT_NE(client, nullptr);
    const auto data = client->Query<const LocalGameData>().ToComponentArray<LocalGameData>();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].LocalPlayerName, "Ada");
    EXPECT_EQ(data[0].LocalPlayerId, "p-1");
    EXPECT_EQ(data[0].LocalPlayerVisualIndex, 2);
    EXPECT_TRUE(client->GetSingleton<ClientGameSystem::Singleton>().Spectator);
    // The player's data is in the client world at once, but the join itself waits there as a
    // request until the scenes are loaded.
    EXPECT_EQ(Count<ClientGameSystem::JoinOnceScenesLoadedRequest>(*client), 1);
    EXPECT_TRUE(System().IsProcessingJoinRequest);
    EXPECT_EQ(State(), MenuState::Connecting);

    Add<Request::PlayerRespwanRequest>();
    Add<Request::PlayerRespwanRequest>();
    Add(Request::WeaponSwapRequest{3});
    Add(Request::WeaponSwapRequest{1});
    StepAll();
    // Two respawn requests merge into one, while weapon changes are kept apart and passed on one
    // per update in the order they came: index 3 goes first, index 1 stays behind.
    EXPECT_EQ(Count<ClientGameSystem::HandlePlayerRespwanRequest>(*client), 1);
    const auto swaps = client->Query<const HandleWeaponSwapRequest>().ToComponentArray<HandleWeaponSwapRequest>();
    ASSERT_EQ(swaps.size(), 1u);
    EXPECT_EQ(swaps[0].NewWeaponIndex, 3);
    // The second weapon change waits for the next update.
    EXPECT_EQ(Count<Request::WeaponSwapRequest>(*local_), 1);

    // A second join while the client world is up and not leaving is dropped.
    Add(Join());
    StepAll();
    EXPECT_EQ(Count<Request::JoinRequest>(*local_), 0);
    EXPECT_EQ(System().ClientWorld, client);
}

TEST_F(WorldManagement, JoinAfterAServerSwitchWaitsForTheOldClientWorldToGo) {
    Add(Join());
    StepAll();
    bm::World* oldClient = System().ClientWorld;
    ASSERT_NE(oldClient, nullptr);
    // This marks the client world as leaving. A join that comes now is held back, where the test
    // above has its second join dropped.
    Add<Request::DisconnectRequest>();
    StepAll();
    Add(Join(2));
    StepAll(3);
    EXPECT_EQ(Count<Request::JoinRequest>(*local_), 1);

    Add<Request::DisposeClientWorldRequest>();
    // The capture starts after the first join, so the single join line counted below belongs to
    // the held request.
    bm::LogCapture log;
    StepAll(2);
    EXPECT_TRUE(log.Contains("[DebugLog] Recived Dispose Request On ClientWorld"));
    EXPECT_FALSE(oldClient->IsCreated());
    EXPECT_EQ(Count<Request::JoinRequest>(*local_), 0);
    ASSERT_NE(FindWorld("ClientWorld"), nullptr);
    EXPECT_TRUE(FindWorld("ClientWorld")->IsCreated());
    EXPECT_EQ(log.Count("[DebugLog] Join Once Scenes Loaded Request"), 1u);
}

TEST_F(WorldManagement, LostConnectionIsReportedOnceToTheMenus) {
    MenuUIHandler menu;
    menu.Awake();
    int disconnects = 0;
    const auto subscription = MenuUIHandler::OnDisconnectButtonCliecked.Subscribe([&] { ++disconnects; });
    Add(Join());
    StepAll();
    bm::World& client = *System().ClientWorld;
    // Nothing answers at the join's end point, so the connection is built by hand: a network id
    // plus the in-game tag is enough for the state to become InGame.
    const bm::Entity connection = client.CreateEntity();
    client.AddComponent(connection, bm::NetworkId{1});
    client.AddComponent<bm::NetworkStreamInGame>(connection);
    StepAll();
    EXPECT_EQ(State(), MenuState::InGame);
    EXPECT_FALSE(System().IsProcessingJoinRequest);

    client.DestroyEntity(connection);
    bm::LogCapture log;
    // Five updates pass without a connection, so a report repeated in each update would show up as
    // a count above one.
    StepAll(5);
    EXPECT_EQ(State(), MenuState::Connecting);
    EXPECT_EQ(log.Count("Discoonected from server due to some issue."), 1u);
    EXPECT_EQ(menu.lastDisconnectReason, ClientDisconnectReason::ClientDisconnectedFromServer);
    EXPECT_EQ(disconnects, 1);
    // The event is static and the handler refers to a local counter, so it must not stay
    // subscribed after the test.
    MenuUIHandler::OnDisconnectButtonCliecked.Unsubscribe(subscription);
}

TEST_F(WorldManagement, MenuBackdropLoadsOnlyOnceTheMenusAllowIt) {
    MenuUIHandler menu;
    menu.Awake();
    bm::LogCapture log;
    StepAll(3);
    EXPECT_FALSE(log.Contains("Can load menu scene now!"));
    EXPECT_FALSE(log.Contains("Menu Scene Load Status Changed"));
    EXPECT_EQ(System().menuSceneLoadStatus, MenuSceneStatus::None);

    menu.canLoadMenuScene = true;
    StepAll(3);
    EXPECT_EQ(log.Count("Can load menu scene now!"), 1u);
    EXPECT_TRUE(log.Contains("Menu Scene Load Status Changed to Loading"));
    EXPECT_EQ(menu.menuSceneStaus, MenuSceneStatus::Loaded);

    Add(Host());
    StepAll(2);
    EXPECT_EQ(menu.menuSceneStaus, MenuSceneStatus::UnLoaded);
}

}  // namespace
}  // namespace game::testing
