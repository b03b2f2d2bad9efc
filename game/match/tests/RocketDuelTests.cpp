// A rocket duel over real loopback connections in one process, the shooter behind a link of
// 100 ms round trip: each shot is one rocket on every client (the shooter's predicted rocket is
// taken over by the server's, never doubled), and the hit is one death with one credit.
#include "engine/character/CharacterSystems.h"
#include "engine/core/LogCapture.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkConditionsProxy.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "game/common/HandleWeaponSwapRequest.h"
#include "game/match/ClientGameSystem.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/PlayerRegistration.h"
#include "game/player/PlayerScore.h"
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
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"
#include "game/wire/WireFormatSystems.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SceneLoadRequestSystem.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/PrefabWeapon.h"
#include "game/weapons/Rocket.h"

#include <chrono>
#include <set>
#include <thread>

namespace game::testing {
namespace {

constexpr int32_t kBeachMap = static_cast<int32_t>(Map::BeachMap);
constexpr int32_t kRocketLauncher = 5;

class RocketDuel : public StartupFixture {
protected:
    RocketDuel() {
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

    // Frames at about the tick rate, so that the link's delay is a few ticks long as in play.
    void Frame() {
        StepAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        for (const auto& [world, seen] : rocketsSeen_) Observe(*world);
    }
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 900) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }

    bm::World& HostServer() {
        bm::World& server = bootstrap_.CreateServerWorld(ServerConnectionUtils::kServerWorldName);
        bm::EntityScenes::LoadSceneAsync(server, GameProgram::kResourcesScene);
        EXPECT_TRUE(StepUntil([&] { return server.HasSingleton<GameResources>(); }, 20));
        server.AddComponent(server.CreateEntity(), server.GetSingleton<GameResources>().GetClientServerTickRate());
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
    // A full client world, predicting its own character and weapon, that joins as `name`.
    bm::World& Client(const char* name, const bm::Endpoint& endpoint) {
        bm::World& client = bootstrap_.CreateClientWorld(std::string("ClientWorld") + name);
        EXPECT_FALSE(client.GetSingleton<bm::NetworkStreamDriver>().Connect(endpoint).IsNull());
        bm::EntityScenes::LoadSceneAsync(client, GameProgram::kResourcesScene);
        EXPECT_TRUE(StepUntil([&] { return client.HasSingleton<GameResources>(); }, 20));
        GameManagementSystem::JoinRequest join;
        join.LocalPlayerName = bm::FixedString64Bytes(name);
        join.LocalPlayerId = bm::FixedString64Bytes(std::string(name) + "-id");
        join.EndPoint = endpoint;
        join.mapName = kBeachMap;
        bm::EntitySceneReference map;
        EXPECT_TRUE(GameManagementSystem::FindMapScene(client, kBeachMap, "Join", map));
        GameManagementSystem::RequestJoinOnceMapLoaded(client, join, map);
        rocketsSeen_[&client];
        return client;
    }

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
    // Spawned with its weapon set up; the spawn shield is switched off for good.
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
    static bm::Entity OwnCharacter(bm::World& client) {
        bm::Entity found;
        client.Query<const ActiveWeapon, const ThirdPersonCharacterComponent, const bm::GhostOwnerIsLocal>().ForEach(
            [&](bm::Entity e, const ActiveWeapon& active, const ThirdPersonCharacterComponent&, const bm::GhostOwnerIsLocal&) {
                if (!active.Entity.IsNull() && active.PreviousEntity == active.Entity) found = e;
            });
        return found;
    }
    // `target` 6 m ahead of `shooter`, whose camera looks level at it from head height.
    static void FaceOff(bm::World& server, bm::Entity shooter, bm::Entity target) {
        const bm::float3 feet = server.GetComponent<bm::LocalTransform>(shooter).Position;
        server.SetComponent(target, bm::LocalTransform::FromPosition(feet + bm::float3(0.0f, 0.0f, 6.0f)));
        const bm::Entity player = server.GetComponent<OwningPlayer>(shooter).Entity;
        OrbitCamera& orbit = server.GetComponentRW<OrbitCamera>(server.GetComponent<ThirdPersonPlayer>(player).ControlledCamera);
        orbit.PlanarForward = bm::float3(0.0f, 0.0f, 1.0f);
        orbit.PitchAngle = 0.0f;
        const bm::Entity head = server.CreateEntity();
        server.AddComponent(head, bm::LocalTransform::FromPosition({0.0f, 1.6f, 0.0f}));
        server.AddComponent(head, bm::Parent{shooter});
        server.AddComponent(head, bm::LocalToWorld{});
        server.AddComponent(shooter, CameraTarget{head});
    }
    // Neither side names a joined player as its connection's command target yet, so the script
    // wires both ends.
    static void RouteCommands(bm::World& server, bm::World& client) {
        server.Query<bm::CommandTarget, const ServerGameSystem::JoinedClient>().ForEach(
            [&](bm::CommandTarget& target, const ServerGameSystem::JoinedClient& joined) { target.targetEntity = joined.PlayerEntity; });
        for (const bm::Entity player : server.Query<const ThirdPersonPlayer>().ToEntityArray())
            if (!server.HasComponent<bm::CommandDataInterpolationDelay>(player))
                server.AddComponent(player, bm::CommandDataInterpolationDelay{});
        bm::Entity own;
        client.Query<const ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().ForEach(
            [&](bm::Entity e, const ThirdPersonPlayerInputs&, const bm::GhostOwnerIsLocal&) { own = e; });
        client.Query<bm::CommandTarget, const bm::NetworkStreamConnection>().ForEach(
            [&](bm::CommandTarget& target, const bm::NetworkStreamConnection&) { target.targetEntity = own; });
        if (client.Exists(own) && !client.HasComponent<bm::CommandDataInterpolationDelay>(own))
            client.AddComponent(own, bm::CommandDataInterpolationDelay{});
    }
    static void HoldTrigger(bm::World& client, bool held) {
        client.Query<ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().ForEach(
            [&](ThirdPersonPlayerInputs& inputs, const bm::GhostOwnerIsLocal&) {
                inputs.ShootPressed.Count = held ? 1u : 0u;
                inputs.ShootReleased.Count = held ? 0u : 1u;
            });
    }

    // Every rocket entity a client has held, and the most it held at once.
    struct Seen {
        std::set<bm::Entity> rockets;
        int mostAtOnce = 0;
    };
    void Observe(bm::World& client) {
        Seen& seen = rocketsSeen_[&client];
        int now = 0;
        client.Query<const Rocket, const PrefabProjectile>().ForEach([&](bm::Entity e, const Rocket&, const PrefabProjectile&) {
            seen.rockets.insert(e);
            ++now;
        });
        seen.mostAtOnce = std::max(seen.mostAtOnce, now);
    }

    ChangeMaterialProperty dayNight_;
    std::map<bm::World*, Seen> rocketsSeen_;
};

TEST_F(RocketDuel, OneRocketPerShotOnEveryClientOneDeathOneCredit) {
    bm::World& server = HostServer();
    // 50 ms each way between Ann and the server.
    bm::NetworkConditionsProxy link(EndpointOf(server), bm::NetworkConditions{50, 0, 0.0f, 1});
    ASSERT_TRUE(link.Start());
    bm::World& ann = Client("Ann", link.LocalEndpoint());
    bm::World& bob = Client("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               !OwnCharacter(ann).IsNull() && !OwnCharacter(bob).IsNull();
    }));
    RouteCommands(server, ann);
    RouteCommands(server, bob);
    const bm::Entity annOnServer = CharacterOf(server, "Ann");
    const bm::Entity bobOnServer = CharacterOf(server, "Bob");

    // Ann takes the rocket launcher, as her menu would ask for it.
    const bm::Entity annOnClient = OwnCharacter(ann);
    ann.AddComponent(ann.CreateEntity(), HandleWeaponSwapRequest{kRocketLauncher});
    ASSERT_TRUE(RunUntil([&] {
        const ActiveWeapon onClient = ann.GetComponent<ActiveWeapon>(annOnClient);
        const ActiveWeapon onServer = server.GetComponent<ActiveWeapon>(annOnServer);
        return onClient.WeaponIndex == uint32_t(kRocketLauncher) && onClient.PreviousEntity == onClient.Entity &&
               onServer.WeaponIndex == uint32_t(kRocketLauncher) && onServer.PreviousEntity == onServer.Entity &&
               server.Exists(onServer.Entity) && server.HasComponent<PrefabWeapon>(onServer.Entity);
    }));
    FaceOff(server, annOnServer, bobOnServer);
    for (int frame = 0; frame < 60; ++frame) Frame();
    ASSERT_FLOAT_EQ(server.GetComponent<Health>(bobOnServer).CurrentHealth, 100.0f);

    const bm::Entity launcher = server.GetComponent<ActiveWeapon>(annOnServer).Entity;
    ASSERT_TRUE(RunUntil([&] {
        HoldTrigger(ann, true);
        return server.GetComponent<BaseWeapon>(launcher).TotalShotsCount >= 1;
    }, 120));
    HoldTrigger(ann, false);
    ASSERT_TRUE(RunUntil([&] { return CharacterOf(server, "Bob").IsNull(); }, 300));
    // Let the rocket's despawn reach both clients.
    for (int frame = 0; frame < 200; ++frame) Frame();

    const uint32_t shots = server.GetComponent<BaseWeapon>(launcher).TotalShotsCount;
    EXPECT_EQ(shots, 1u);  // a magazine of one
    for (bm::World* client : {&ann, &bob}) {
        SCOPED_TRACE(client->Name());
        EXPECT_EQ(rocketsSeen_[client].rockets.size(), size_t(shots));
        EXPECT_EQ(rocketsSeen_[client].mostAtOnce, 1);
    }
    const PlayerScore annScore = server.GetComponent<PlayerScore>(annOnServer);
    EXPECT_EQ(annScore.Kills, 1);
    EXPECT_EQ(annScore.GrenadeKills, 1);
    EXPECT_EQ(annScore.KilledPlayer.View(), "Bob");
    if (server.Exists(bobOnServer)) {
        EXPECT_EQ(server.GetComponent<PlayerScore>(bobOnServer).KilledBy.View(), "Ann");
        EXPECT_TRUE(server.GetComponent<Health>(bobOnServer).PlayerDataSent);
    }
    link.Stop();
}

}  // namespace
}  // namespace game::testing
