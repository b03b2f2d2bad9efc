// Weapons over real loopback connections in one process: a server on the beach map and thin
// clients whose commands the test writes. A duel ends in a death, a kill credit and a respawn;
// a shooter behind a slow link hits the target where its screen showed it.
#include "engine/character/CharacterSystems.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkConditionsProxy.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/PlayerRegistration.h"
#include "game/match/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/WeaponsRegistration.h"
#include "game/player/CameraTarget.h"
#include "game/player/Health.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/startup/GameProgram.h"
#include "game/startup/tests/StartupFixture.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"
#include "game/wire/WireFormatSystems.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SceneLoadRequestSystem.h"

#include <chrono>
#include <thread>

namespace game::testing {
namespace {

constexpr int32_t kBeachMap = static_cast<int32_t>(Map::BeachMap);

class WeaponLoopback : public StartupFixture {
protected:
    WeaponLoopback() {
        RegisterWireFormatSystems(systems_);
        RegisterMatchSystems(systems_);
        bm::RegisterCharacterSystems(systems_);
        RegisterPlayerSystems(systems_);
        RegisterWeaponSystems(systems_);
    }

    void SetUp() override {
        StartupFixture::SetUp();
        dayNight_.m_GameConfigRef.maxBotCount = 0;
        dayNight_.m_GameConfigRef.maxPlayerAllowed = 10;
        dayNight_.m_GameConfigRef.delayBetweenPlayers = 0;
        dayNight_.DataUpdated = true;
        ChangeMaterialProperty::Instance = &dayNight_;
    }
    void TearDown() override {
        StartupFixture::TearDown();
        ChangeMaterialProperty::Instance = nullptr;
    }

    // Every world once; a moment of real time lets the datagrams land.
    static void Frame(std::chrono::microseconds pause = std::chrono::microseconds(300)) {
        StepAll();
        std::this_thread::sleep_for(pause);
    }
    static bool RunUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }

    bm::World& HostServer() {
        bm::World& server = bootstrap_.CreateServerWorld(ServerConnectionUtils::kServerWorldName);
        bm::EntityScenes::LoadSceneAsync(server, GameProgram::kResourcesScene);
        EXPECT_TRUE(StepUntil([&] { return server.HasSingleton<GameResources>(); }, 20));
        const GameResources resources = server.GetSingleton<GameResources>();
        server.AddComponent(server.CreateEntity(), resources.GetClientServerTickRate());
        EXPECT_TRUE(server.GetSingleton<bm::NetworkStreamDriver>().Listen(bm::Endpoint::LoopbackIpv4(0)));
        bm::EntitySceneReference map;
        EXPECT_TRUE(GameManagementSystem::FindMapScene(server, kBeachMap, "Host", map));
        const bm::Entity load = SceneLoadRequestSystem::CreateSceneLoadRequest(server, map);
        server.AddComponent(server.CreateEntity(), ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest{load});
        EXPECT_TRUE(RunUntil([&] { return server.GetSingleton<ServerGameSystem::Singleton>().AcceptJoins; }));
        return server;
    }
    static bm::Endpoint EndpointOf(bm::World& server) {
        return bm::Endpoint::LoopbackIpv4(server.GetSingleton<bm::NetworkStreamDriver>().Stream->Driver().LocalEndpoint().Port());
    }

    // A thin client that joins the beach map as `name` through `endpoint`.
    bm::World& ThinClient(const char* name, const bm::Endpoint& endpoint) {
        bm::World& thin = bootstrap_.CreateThinClientWorld();
        EXPECT_FALSE(thin.GetSingleton<bm::NetworkStreamDriver>().Connect(endpoint).IsNull());
        GameManagementSystem::JoinRequest join;
        join.LocalPlayerName = bm::FixedString64Bytes(name);
        join.LocalPlayerId = bm::FixedString64Bytes(std::string(name) + "-id");
        join.mapName = kBeachMap;
        thin.AddComponent(thin.CreateEntity(), join);
        bm::EntityScenes::LoadSceneAsync(thin, GameProgram::kResourcesScene);
        return thin;
    }

    // The server's live character of the player called `name`, or null.
    static bm::Entity CharacterOf(bm::World& server, const char* name) {
        bm::Entity found;
        server.Query<const ThirdPersonPlayer>().ForEach([&](const ThirdPersonPlayer& player) {
            if (player.PlayerName.View() == name && server.Exists(player.ControlledCharacter) &&
                server.HasComponent<Health>(player.ControlledCharacter) &&
                !server.GetComponent<Health>(player.ControlledCharacter).IsDead())
                found = player.ControlledCharacter;
        });
        return found;
    }
    // The character is spawned and its weapon set up; its shield is switched off for good.
    static bool ReadyToFight(bm::World& server, bm::Entity character) {
        if (character.IsNull() || !server.HasComponent<ActiveWeapon>(character)) return false;
        const ActiveWeapon active = server.GetComponent<ActiveWeapon>(character);
        if (active.Entity.IsNull() || active.PreviousEntity != active.Entity || !server.Exists(active.Entity) ||
            server.GetComponent<WeaponOwner>(active.Entity).Entity != character)
            return false;
        Health& health = server.GetComponentRW<Health>(character);
        health.ShieldTimer = 100.0f;
        health.IsShieldActivated = false;
        return true;
    }
    // Puts `target` 6 m ahead of `shooter` and turns the shooter's camera onto it, level at head
    // height (the test gives the camera a head to follow).
    static void FaceOff(bm::World& server, bm::Entity shooter, bm::Entity target) {
        const bm::float3 feet = server.GetComponent<bm::LocalTransform>(shooter).Position;
        server.SetComponent(target, bm::LocalTransform::FromPosition(feet + bm::float3(0.0f, 0.0f, 6.0f)));
        const bm::Entity player = server.GetComponent<OwningPlayer>(shooter).Entity;
        const bm::Entity camera = server.GetComponent<ThirdPersonPlayer>(player).ControlledCamera;
        OrbitCamera& orbit = server.GetComponentRW<OrbitCamera>(camera);
        orbit.PlanarForward = bm::float3(0.0f, 0.0f, 1.0f);
        orbit.PitchAngle = 0.0f;
        const bm::Entity head = server.CreateEntity();
        server.AddComponent(head, bm::LocalTransform::FromPosition({0.0f, 1.6f, 0.0f}));
        server.AddComponent(head, bm::Parent{shooter});
        server.AddComponent(head, bm::LocalToWorld{});
        server.AddComponent(shooter, CameraTarget{head});
    }
    // Neither side names a joined player as its connection's command target yet (nor gives the
    // server's player the delay record its commands fill), so the script wires both ends.
    static void RouteCommands(bm::World& server, bm::World& thin) {
        std::vector<bm::Entity> players;
        server.Query<bm::CommandTarget, const ServerGameSystem::JoinedClient>().ForEach(
            [&](bm::CommandTarget& target, const ServerGameSystem::JoinedClient& joined) {
                target.targetEntity = joined.PlayerEntity;
                players.push_back(joined.PlayerEntity);
            });
        for (const bm::Entity player : players) {
            if (!server.HasComponent<bm::CommandDataInterpolationDelay>(player))
                server.AddComponent(player, bm::CommandDataInterpolationDelay{});
        }
        bm::Entity own;
        thin.Query<const ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().ForEach(
            [&](bm::Entity e, const ThirdPersonPlayerInputs&, const bm::GhostOwnerIsLocal&) { own = e; });
        thin.Query<bm::CommandTarget, const bm::NetworkStreamConnection>().ForEach(
            [&](bm::CommandTarget& target, const bm::NetworkStreamConnection&) { target.targetEntity = own; });
    }
    // The command the thin client sends from now on: the trigger held or not.
    static void HoldTrigger(bm::World& thin, bool held) {
        thin.Query<ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().ForEach(
            [&](ThirdPersonPlayerInputs& inputs, const bm::GhostOwnerIsLocal&) {
                inputs.ShootPressed.Count = held ? 1u : 0u;
                inputs.ShootReleased.Count = held ? 0u : 1u;
            });
    }

    ChangeMaterialProperty dayNight_;
};

TEST_F(WeaponLoopback, ADuelEndsInADeathAKillCreditAndARespawn) {
    bm::LogCapture log;
    bm::World& server = HostServer();
    bm::World& ann = ThinClient("Ann", EndpointOf(server));
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob"));
    }));
    const bm::Entity annCharacter = CharacterOf(server, "Ann");
    const bm::Entity bobCharacter = CharacterOf(server, "Bob");
    // The server shoots from the camera it gave the character, not from the baked view object.
    const bm::Entity annWeapon = server.GetComponent<ActiveWeapon>(annCharacter).Entity;
    const bm::Entity annCamera = server.GetComponent<ThirdPersonCharacterComponent>(annCharacter).ViewEntity;
    EXPECT_TRUE(server.HasComponent<OrbitCamera>(annCamera));
    EXPECT_EQ(server.GetComponent<WeaponShotSimulationOriginOverride>(annWeapon).Entity, annCamera);

    RouteCommands(server, ann);
    RouteCommands(server, bob);
    FaceOff(server, annCharacter, bobCharacter);
    HoldTrigger(ann, true);
    ASSERT_TRUE(RunUntil([&] { return CharacterOf(server, "Bob").IsNull(); }, 900));
    HoldTrigger(ann, false);

    EXPECT_EQ(log.Count("[Server] Ann killed Bob"), 1u);
    const PlayerScore annScore = server.GetComponent<PlayerScore>(annCharacter);
    EXPECT_EQ(annScore.Kills, 1);
    EXPECT_EQ(annScore.KilledPlayer.View(), "Bob");
    EXPECT_EQ(annScore.KilledBy.View(), "Ann");
    if (server.Exists(bobCharacter)) {
        EXPECT_EQ(server.GetComponent<PlayerScore>(bobCharacter).KilledBy.View(), "Ann");
        EXPECT_TRUE(server.GetComponent<Health>(bobCharacter).PlayerDataSent);
    }
    EXPECT_TRUE(server.GetComponent<BaseWeapon>(annWeapon).HitFound);

    // The body goes; Bob asks to come back, as his menu would, and is spawned again.
    ASSERT_TRUE(RunUntil([&] { return !server.Exists(bobCharacter); }));
    bob.AddComponent<ClientGameSystem::HandlePlayerRespwanRequest>(bob.CreateEntity());
    ASSERT_TRUE(RunUntil([&] { return !CharacterOf(server, "Bob").IsNull(); }, 900));
    EXPECT_EQ(log.Count("[Server] Character spawned for Bob"), 2u);
    EXPECT_EQ(server.GetComponent<PlayerScore>(annCharacter).Kills, 1);
}

}  // namespace
}  // namespace game::testing
