// The client match loop in a bare client world stepped at a fixed rate: the join request, the
// spectator camera, the local and remote character set-up with the look pick, and giving up and
// disposing of the world.
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/LocalGameData.h"
#include "game/common/MoveToLocalWorld.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/client/ClientCharacterVisualSystem.h"
#include "game/match/client/RendererSettings.h"
#include "game/match/client/SkinnedMeshInstance.h"
#include "game/match/client/SkinnedRenderer.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/ServerGameSystem.h"
#include "game/player/CharacterInitialized.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/MaterialEntityBuffer.h"
#include "game/player/OwningPlayer.h"
#include "game/player/SpectatorTag.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/ui/MenuUIHandler.h"
#include "game/ui/QueuesScreen.h"
#include "game/world/NameTagProxy.h"
#include "game/world/RenderEnvironment.h"
#include "game/world/SceneLoadRequest.h"
#include "game/world/SpectatorSpawnPoint.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace game {
namespace {

// Runs ClientGameSystem and ClientCharacterVisualSystem in a client world and plays everything
// around them by hand: tests create the connection, the scene, the server's acceptance and the
// characters as plain entities, step the world and count what comes out. Some changes are queued
// by the systems and land in a later update, so the number of steps before a check is part of what
// is tested. The menu reaches the systems through a static Instance, which has to be cleared after
// each test.
class ClientGameLoop : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    void SetUp() override {
        // SetUp may run again inside a test: the assignment replaces the world with all its
        // entities and systems, while menu_ and hudShown_ carry over.
        world_ = std::make_unique<bm::World>("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
        menu_.Awake();
        menu_.ShowInGameHud = [this] { ++hudShown_; };
        // The prefab has no SpectatorTag, so it is not counted as a camera itself, and each
        // spawned camera must get its tag from the system.
        prefab_ = world_->CreateEntity<bm::Prefab, bm::LocalTransform>();
        GameResources resources;
        resources.SpectatorPrefab = prefab_;
        // At 60 Hz this is 30 updates. Tests that step before calling Connect must stay below
        // that, as the join test does with 6, or the client gives up.
        resources.JoinTimeout = 0.5f;
        world_->AddComponent(world_->CreateEntity(), resources);
        world_->AddComponent(world_->CreateEntity(),
                            LocalGameData{bm::FixedString64Bytes("Ada"), bm::FixedString64Bytes("id-ada"), 2});
        world_->GetOrCreateSystem<ClientGameSystem>();
        world_->GetOrCreateSystem<ClientCharacterVisualSystem>();
    }
    // The pointer would otherwise outlive menu_, which dies with the fixture.
    void TearDown() override { MenuUIHandler::Instance = nullptr; }

    void Step(int updates = 1, float dt = kStep) {
        for (int i = 0; i < updates; ++i) world_->Step(dt);
    }
    // Call this before Accept, which names the stored connection as the sender. The id 1 is also
    // the owner that MakeCharacter gives to a local character.
    bm::Entity Connect() {
        connection_ = world_->CreateEntity();
        world_->AddComponent(connection_, bm::NetworkId{1});
        return connection_;
    }
    // Counts entities that carry all the given types together. With more than one type the call
    // needs its own parentheses inside a gtest macro, because the preprocessor would split the
    // arguments at the comma.
    template <typename... T>
    int Count() {
        return world_->CreateQuery(bm::QueryDesc().WithAll<T...>()).CalculateEntityCount();
    }
    ClientGameSystem::Singleton& State() { return world_->GetSingletonRW<ClientGameSystem::Singleton>(); }
    // The matrix holds a translation only, so a camera placed here is expected to have the
    // identity rotation.
    bm::Entity SpectatorPoint(Map map, const glm::vec3& position) {
        const bm::Entity e = world_->CreateEntity();
        world_->AddComponent(e, SpectatorSpawnPoint{map});
        world_->AddComponent(e, bm::LocalToWorld{glm::translate(glm::mat4(1.0f), position)});
        return e;
    }
    // Imitates a message that has arrived: the payload and the receive request sit on one entity,
    // with the connection as its source.
    void Accept() {
        const bm::Entity rpc = world_->CreateEntity();
        world_->AddComponent(rpc, ServerGameSystem::JoinRequestAccepted{100.0f, 2.0f});
        world_->AddComponent(rpc, bm::ReceiveRpcCommandRequest{connection_});
    }
    std::vector<bm::Entity> SpectatorCameras() {
        return world_->CreateQuery(bm::QueryDesc().WithAll<SpectatorTag>()).ToEntityArray();
    }

    std::unique_ptr<bm::World> world_;
    MenuUIHandler menu_;
    bm::Entity prefab_;
    bm::Entity connection_;
    int hudShown_ = 0;
};

TEST_F(ClientGameLoop, OneJoinRequestPerConnectionOnceTheMapIsLoadedAndTheIdHasCome) {
    const bm::Entity scene = world_->CreateEntity();
    world_->AddComponent(scene, SceneLoadRequest{false});
    world_->AddComponent(world_->CreateEntity(), ClientGameSystem::JoinOnceScenesLoadedRequest{scene});
    // Set before the join is sent, because the request carries these values as they are when it is
    // created. The same goes for the player data from SetUp.
    menu_.playerPersistedData = {12.5f, 3};
    bm::LogCapture log;

    Step(3);
    world_->GetComponentRW<SceneLoadRequest>(scene).IsLoaded = true;
    Step(3);  // loaded, but no network id yet
    EXPECT_EQ((Count<ClientGameSystem::JoinRequest>()), 0);

    Connect();
    Step(2);
    // This has to stop the test on failure, since front() below must not be called on an empty
    // array.
    ASSERT_EQ((Count<ClientGameSystem::JoinRequest, bm::SendRpcCommandRequest>()), 1);
    EXPECT_EQ(Count<ClientGameSystem::JoinOnceScenesLoadedRequest>(), 0);
    // The scene entity goes together with the request that waited for it.
    EXPECT_FALSE(world_->Exists(scene));
    const auto join = world_->CreateQuery(bm::QueryDesc().WithAll<ClientGameSystem::JoinRequest>())
                          .ToComponentArray<ClientGameSystem::JoinRequest>()
                          .front();
    EXPECT_EQ(join.PlayerName, "Ada");
    EXPECT_EQ(join.PlayerId, "id-ada");
    EXPECT_EQ(join.PlayerVisualIndex, 2);
    EXPECT_FALSE(join.Spectator);
    EXPECT_FLOAT_EQ(join.PersistedData.StopwatchTimer, 12.5f);
    EXPECT_EQ(join.PersistedData.KillCount, 3);

    // A second request on the same connection is consumed without a second join.
    const bm::Entity again = world_->CreateEntity();
    world_->AddComponent(again, SceneLoadRequest{true});
    world_->AddComponent(world_->CreateEntity(), ClientGameSystem::JoinOnceScenesLoadedRequest{again});
    Step(3);
    // The first join entity is still in the world, as nothing here sends it off, so a second join
    // would make this 2.
    EXPECT_EQ(Count<ClientGameSystem::JoinRequest>(), 1);
    EXPECT_EQ(Count<ClientGameSystem::JoinOnceScenesLoadedRequest>(), 0);
    EXPECT_EQ(log.Count("Joining as Spectator : False"), 1u);
}

TEST_F(ClientGameLoop, AcceptanceMarksInGameAndGivesASpectatorOneCameraAtTheFirstPointOfTheMap) {
    struct Case {
        const char* name;
        bool spectator;
        bool withPoints;
        int cameras;
    };
    const Case cases[] = {
        {"player", false, true, 0},
        {"spectator", true, true, 1},
        {"spectator, map without points", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh client world per case
        QueuesScreen queue;
        // Any value but 0 will do: the check below shows that a new spectator camera resets it.
        queue.currentCameraIndex = 5;
        if (c.withPoints) {
            // The beach point is created first, so a pick that ignored the map would end at (9, 9,
            // 9). The expected (1, 2, 3) is the first of the two points on the city map.
            SpectatorPoint(Map::BeachMap, {9, 9, 9});
            SpectatorPoint(Map::BigCityMap, {1, 2, 3});
            SpectatorPoint(Map::BigCityMap, {4, 5, 6});
        }
        // The flag must be set before the acceptance is handled, as that is when the choice
        // between camera and no camera is made.
        State().Spectator = c.spectator;
        Connect();
        Accept();
        Step(2);
        EXPECT_TRUE(world_->HasComponent<bm::NetworkStreamInGame>(connection_));
        EXPECT_EQ(Count<ServerGameSystem::JoinRequestAccepted>(), 0);
        const std::vector<bm::Entity> cameras = SpectatorCameras();
        ASSERT_EQ(static_cast<int>(cameras.size()), c.cameras);
        // A player has no camera to look at, so the checks below run for the two spectator cases.
        if (c.cameras == 0) continue;
        EXPECT_EQ(queue.currentCameraIndex, 0);
        EXPECT_EQ(world_->GetComponent<SpectatorTag>(cameras[0]).SpectatorPlayerEntity, cameras[0]);
        const bm::LocalTransform pose = world_->GetComponent<bm::LocalTransform>(cameras[0]);
        // Without a matching point the camera keeps the prefab's pose at the origin instead of not
        // being created.
        EXPECT_EQ(pose.Position, c.withPoints ? glm::vec3(1, 2, 3) : glm::vec3(0));
        EXPECT_FALSE(std::isnan(pose.Rotation.w));
        EXPECT_FLOAT_EQ(pose.Rotation.w, 1.0f);

        // Two respawn requests before a character arrives still leave one camera.
        world_->AddComponent<ClientGameSystem::HandlePlayerRespwanRequest>(world_->CreateEntity());
        world_->AddComponent<ClientGameSystem::HandlePlayerRespwanRequest>(world_->CreateEntity());
        Step(2);
        EXPECT_EQ(SpectatorCameras().size(), 1u);
        // Each request is still passed on to the server. Only the camera is limited to one.
        EXPECT_EQ((Count<ClientGameSystem::RespawnRequest, bm::SendRpcCommandRequest>()), 2);
    }
}

// A character with three looks: a skinned mesh and a renderer each, all in its linked group and
// the renderers in its material list, plus a renderer whose mesh is gone.
struct Looks {
    bm::Entity character, player, socket, camera, orphanRenderer;
    // Parallel lists: renderers[i] draws meshes[i], and i is the look that the player's visual
    // index selects.
    std::vector<bm::Entity> meshes, renderers;
};

// Builds the links the set-up follows: from the character through OwningPlayer to the player,
// which holds the visual index and the camera, and from the character component to the name tag
// socket. The character's view entity is left unset for the system to fill in.
Looks MakeCharacter(bm::World& world, bool local, int visualIndex) {
    Looks l;
    l.camera = world.CreateEntity();
    l.player = world.CreateEntity();
    world.AddComponent(l.player, ThirdPersonPlayer{bm::FixedString64Bytes("Bo"), bm::FixedString64Bytes("id-bo"), visualIndex,
                                                   bm::Entity::Null, l.camera, false});
    l.socket = world.CreateEntity();
    l.character = world.CreateEntity();
    ThirdPersonCharacterComponent component;
    component.NameTagSocketEntity = l.socket;
    world.AddComponent(l.character, component);
    world.AddComponent(l.character, OwningPlayer{l.player});
    world.AddComponent(l.character, bm::GhostOwner{local ? 1 : 2});
    world.AddComponent(l.character, RendererSettings{});
    if (local) world.AddComponent<bm::GhostOwnerIsLocal>(l.character);
    // The group starts with the character itself, so with three looks it holds 1 + 3 * 2 = 7
    // entities.
    world.AddBuffer<bm::LinkedEntityGroup>(l.character).Add({l.character});
    world.AddBuffer<CharacterVisualEntityBuffer>(l.character);
    world.AddBuffer<MaterialEntityBuffer>(l.character);
    for (int i = 0; i < 3; ++i) {
        const bm::Entity mesh = world.CreateEntity<SkinnedMeshInstance>();
        const bm::Entity renderer = world.CreateEntity();
        world.AddComponent(renderer, SkinnedRenderer{mesh});
        world.GetBuffer<CharacterVisualEntityBuffer>(l.character).Add({mesh});
        world.GetBuffer<MaterialEntityBuffer>(l.character).Add({renderer});
        world.GetBuffer<bm::LinkedEntityGroup>(l.character).Add({mesh});
        world.GetBuffer<bm::LinkedEntityGroup>(l.character).Add({renderer});
        l.meshes.push_back(mesh);
        l.renderers.push_back(renderer);
    }
    // It is in none of the character's lists, so cleaning those lists cannot remove it. It has to
    // be found by its null mesh.
    l.orphanRenderer = world.CreateEntity();
    world.AddComponent(l.orphanRenderer, SkinnedRenderer{bm::Entity::Null});
    return l;
}

// Earlier characters stay in the world from case to case, so each check goes through the entities
// of its own character.
TEST_F(ClientGameLoop, VisualPickKeepsOneLookAndTheNextUpdateDeletesTheOthers) {
    struct Case {
        int index;
        int shown;
    };
    // An index outside the looks shows the first one rather than none.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Looks l = MakeCharacter(*world_, false, c.index);
        Step(1);
        // The list of looks is already cut to one entry after the first update, while the entities
        // and the other two lists need the steps that follow.
        ASSERT_EQ(world_->GetBuffer<CharacterVisualEntityBuffer>(l.character).Length(), 1);
        EXPECT_EQ(world_->GetBuffer<CharacterVisualEntityBuffer>(l.character)[0].VisualEntity, l.meshes[size_t(c.shown)]);
        Step(3);  // disabled at playback, removed from the lists in the next update, destroyed after
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(world_->Exists(l.meshes[size_t(i)]), i == c.shown);
            EXPECT_EQ(world_->Exists(l.renderers[size_t(i)]), i == c.shown);
        }
        EXPECT_FALSE(world_->Exists(l.orphanRenderer));
        EXPECT_FALSE(world_->HasComponent<bm::Disabled>(l.renderers[size_t(c.shown)]));
        const auto materials = world_->GetBuffer<MaterialEntityBuffer>(l.character);
        ASSERT_EQ(materials.Length(), 1);
        EXPECT_EQ(materials[0].Entity, l.renderers[size_t(c.shown)]);
        // Of the 7 entries the character, one mesh and one renderer remain.
        EXPECT_EQ(world_->GetBuffer<bm::LinkedEntityGroup>(l.character).Length(), 3);
        EXPECT_TRUE(world_->HasComponent<CharacterInitialized>(l.character));
        // A remote character gets a name tag on its socket. The next test checks that the local
        // one gets none.
        ASSERT_TRUE(world_->HasComponent<NameTagProxy>(l.socket));
        EXPECT_EQ(world_->GetComponent<NameTagProxy>(l.socket).PlayerEntity, l.player);
    }
}

TEST_F(ClientGameLoop, LocalCharacterRemovesEverySpectatorCameraWithOneLogLineAndHandsOverToTheHud) {
    Connect();
    // Two cameras are more than the spectator test ever leaves, so this shows that all are removed
    // and that the log line is written once, not per camera.
    for (int i = 0; i < 2; ++i) {
        const bm::Entity camera = world_->CreateEntity();
        world_->AddComponent(camera, SpectatorTag{camera});
    }
    menu_.playerPersistedData = {42.0f, 1};
    menu_.isPlayerDeadAndDisconnected = true;
    const Looks l = MakeCharacter(*world_, true, 0);
    bm::LogCapture log;
    Step(3);
    EXPECT_EQ(log.Count("Removed Spectator Camera"), 1u);
    EXPECT_TRUE(SpectatorCameras().empty());
    EXPECT_TRUE(world_->HasComponent<CharacterInitialized>(l.character));
    EXPECT_EQ(world_->GetComponent<ThirdPersonCharacterComponent>(l.character).ViewEntity, l.camera);
    // The local player's own body is not drawn but still casts its shadow.
    EXPECT_EQ(world_->GetComponent<RendererSettings>(l.character).ShadowMode, ShadowCastingMode::ShadowsOnly);
    EXPECT_FALSE(world_->HasComponent<NameTagProxy>(l.socket));
    // Three updates have run, so a count of 1 also shows that an initialised character is not set
    // up again.
    EXPECT_EQ(hudShown_, 1);
    EXPECT_FALSE(menu_.isPlayerDeadAndDisconnected);
    // The value is taken over from the menu's persisted data. Had the timer also advanced by one
    // update, it would read about 42.017 and fail.
    EXPECT_FLOAT_EQ(State().PlayerStopWatchTimer, 42.0f);
}

// Connect is left out on purpose. Steps of 0.25 s add up without rounding: 0.5 after two is not
// past the limit, 0.75 after three is, and the fourth makes the queued request visible.
TEST_F(ClientGameLoop, NoNetworkIdPastTheJoinTimeoutAsksToDisconnect) {
    Step(2, 0.25f);  // exactly the 0.5 s time-out: not given up yet
    Step(1, 0.25f);
    EXPECT_EQ(Count<ClientGameSystem::DisconnectRequest>(), 0);
    Step(1, 0.25f);  // the request queued in the update past the time-out lands now
    EXPECT_EQ(Count<ClientGameSystem::DisconnectRequest>(), 1);
}

TEST_F(ClientGameLoop, DisconnectTearsDownTheEnvironmentAtOnceAndAsksForDisposalInTheFifthUpdate) {
    Connect();
    const bm::Entity environment = world_->CreateEntity();
    world_->AddComponent(environment, RenderEnvironment{});
    world_->AddComponent<ClientGameSystem::DisconnectRequest>(world_->CreateEntity());
    bm::LogCapture log;

    Step(1);
    EXPECT_FALSE(world_->Exists(environment));
    for (int update = 2; update <= 5; ++update) {
        // Checked before each step, so the line must be missing after updates 1 to 4. The check
        // after the loop finds it once the fifth has run.
        EXPECT_EQ(log.Count("DisconnectionFramesCounter > 3 => DisposeClientWorldRequest"), 0u) << update;
        Step(1);
    }
    EXPECT_EQ(log.Count("DisconnectionFramesCounter > 3 => DisposeClientWorldRequest"), 1u);
    EXPECT_TRUE(world_->HasComponent<bm::NetworkStreamRequestDisconnect>(connection_));
    // The disposal request was queued in the fifth update and needs one more to appear. It carries
    // MoveToLocalWorld on the same entity, and the disconnect request is gone by then, so the
    // sequence does not start again.
    Step(1);
    EXPECT_EQ((Count<GameManagementSystem::DisposeClientWorldRequest, MoveToLocalWorld>()), 1);
    EXPECT_EQ(Count<ClientGameSystem::DisconnectRequest>(), 0);
}

}  // namespace
}  // namespace game
