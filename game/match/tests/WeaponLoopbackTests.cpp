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

#include <chrono>
#include <cstring>
#include <map>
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
    void Frame() {
        StepAll();
        std::this_thread::sleep_for(pause_);
    }
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 600) {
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
        if (thin.Exists(own) && !thin.HasComponent<bm::CommandDataInterpolationDelay>(own))
            thin.AddComponent(own, bm::CommandDataInterpolationDelay{});
    }
    static bool HasOwnPlayer(bm::World& thin) {
        return thin.Query<const ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().CalculateEntityCount() == 1;
    }
    // The command the thin client sends from now on: the trigger held or not.
    static void HoldTrigger(bm::World& thin, bool held) {
        thin.Query<ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().ForEach(
            [&](ThirdPersonPlayerInputs& inputs, const bm::GhostOwnerIsLocal&) {
                inputs.ShootPressed.Count = held ? 1u : 0u;
                inputs.ShootReleased.Count = held ? 0u : 1u;
            });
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
        return client;
    }
    // The client's own character, once its weapon is set up there too.
    static bm::Entity OwnCharacter(bm::World& client) {
        bm::Entity found;
        client.Query<const ActiveWeapon, const ThirdPersonCharacterComponent, const bm::GhostOwnerIsLocal>().ForEach(
            [&](bm::Entity e, const ActiveWeapon& active, const ThirdPersonCharacterComponent&, const bm::GhostOwnerIsLocal&) {
                if (!active.Entity.IsNull() && active.PreviousEntity == active.Entity) found = e;
            });
        return found;
    }
    static bool InGroup(bm::World& world, bm::Entity root, bm::Entity member) {
        const auto group = world.GetBuffer<bm::LinkedEntityGroup>(root);
        for (int i = 0; i < group.Length(); ++i)
            if (group[i].Value == member) return true;
        return false;
    }
    // Every member of the group exists.
    static bool GroupIsClean(bm::World& world, bm::Entity root) {
        const auto group = world.GetBuffer<bm::LinkedEntityGroup>(root);
        for (int i = 0; i < group.Length(); ++i)
            if (group[i].Value.IsNull() || !world.Exists(group[i].Value)) return false;
        return true;
    }
    // This tick's projectile directions by id, as far as the weapon has fired them.
    static void RecordShots(bm::World& world, bm::Entity weapon, std::map<uint32_t, bm::float3>& directions) {
        if (!world.Exists(weapon) || !world.HasBuffer<WeaponProjectileEvent>(weapon)) return;
        const auto events = world.GetBuffer<WeaponProjectileEvent>(weapon);
        for (int i = 0; i < events.Length(); ++i) directions[events[i].ID] = events[i].SimulationDirection;
    }

    ChangeMaterialProperty dayNight_;
    std::chrono::microseconds pause_{300};
};

TEST_F(WeaponLoopback, ADuelEndsInADeathAKillCreditAndARespawn) {
    bm::LogCapture log;
    bm::World& server = HostServer();
    bm::World& ann = ThinClient("Ann", EndpointOf(server));
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               HasOwnPlayer(ann) && HasOwnPlayer(bob);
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

TEST_F(WeaponLoopback, TheClientPredictsTheServersShotsAndAConfirmedSwapLeavesCleanGroups) {
    bm::World& server = HostServer();
    bm::World& ann = Client("Ann", EndpointOf(server));
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               !OwnCharacter(ann).IsNull() && HasOwnPlayer(bob);
    }));
    RouteCommands(server, ann);
    RouteCommands(server, bob);
    const bm::Entity annOnServer = CharacterOf(server, "Ann");
    FaceOff(server, annOnServer, CharacterOf(server, "Bob"));
    const bm::Entity annOnClient = OwnCharacter(ann);
    // The client's view of its character is its camera too, so its shots start where the server's do.
    EXPECT_TRUE(ann.HasComponent<OrbitCamera>(ann.GetComponent<ThirdPersonCharacterComponent>(annOnClient).ViewEntity));

    // Both worlds fire the same projectiles in the same directions, to the bit.
    std::map<uint32_t, bm::float3> predicted, authoritative;
    for (int frame = 0; frame < 240; ++frame) {
        HoldTrigger(ann, true);
        Frame();
        RecordShots(ann, ann.GetComponent<ActiveWeapon>(annOnClient).Entity, predicted);
        RecordShots(server, server.GetComponent<ActiveWeapon>(annOnServer).Entity, authoritative);
    }
    HoldTrigger(ann, false);
    int compared = 0;
    for (const auto& [id, direction] : authoritative) {
        const auto found = predicted.find(id);
        if (found == predicted.end()) continue;
        ++compared;
        EXPECT_EQ(std::memcmp(&found->second, &direction, sizeof(direction)), 0) << "projectile " << id;
    }
    EXPECT_GE(compared, 5);
    // A swap through the menus: the server replaces the weapon, both sides drop the old one.
    for (int frame = 0; frame < 90; ++frame) Frame();  // past the server's cool-down
    const bm::Entity oldOnServer = server.GetComponent<ActiveWeapon>(annOnServer).Entity;
    const bm::Entity oldOnClient = ann.GetComponent<ActiveWeapon>(annOnClient).Entity;
    bm::LogCapture log;
    ann.AddComponent(ann.CreateEntity(), HandleWeaponSwapRequest{2});
    ASSERT_TRUE(RunUntil([&] {
        const ActiveWeapon active = ann.GetComponent<ActiveWeapon>(annOnClient);
        return log.Contains("[Debug] [Client] Weapon swap confirmed. New weapon index: 2") && active.WeaponIndex == 2u &&
               active.Entity != oldOnClient && active.PreviousEntity == active.Entity && !ann.Exists(oldOnClient);
    }));
    Frame();  // the owner and parent links are played back at the start of the next update
    const ActiveWeapon serverActive = server.GetComponent<ActiveWeapon>(annOnServer);
    EXPECT_EQ(serverActive.WeaponIndex, 2u);
    EXPECT_FALSE(server.Exists(oldOnServer));
    EXPECT_FALSE(InGroup(server, annOnServer, oldOnServer));
    EXPECT_TRUE(InGroup(server, annOnServer, serverActive.Entity));
    EXPECT_TRUE(GroupIsClean(server, annOnServer));
    const ActiveWeapon clientActive = ann.GetComponent<ActiveWeapon>(annOnClient);
    EXPECT_FALSE(InGroup(ann, annOnClient, oldOnClient));
    EXPECT_TRUE(InGroup(ann, annOnClient, clientActive.Entity));
    EXPECT_TRUE(InGroup(ann, annOnClient, clientActive.GrenadeEntity));
    EXPECT_TRUE(GroupIsClean(ann, annOnClient));
    EXPECT_EQ(ann.GetComponent<WeaponOwner>(clientActive.Entity).Entity, annOnClient);
    EXPECT_EQ(ann.GetComponent<BaseWeapon>(clientActive.Entity).WeaponIndex, 2u);
}

TEST_F(WeaponLoopback, AShooterBehindASlowLinkHitsTheTargetWhereItsScreenShowedIt) {
    // Frames at about the tick rate, so that the link's delay is a few ticks long as in play.
    pause_ = std::chrono::microseconds(16000);
    bm::World& server = HostServer();
    // 50 ms each way between Ann and the server: a round trip of 100 ms.
    bm::NetworkConditionsProxy link(EndpointOf(server), bm::NetworkConditions{50, 0, 0.0f, 1});
    ASSERT_TRUE(link.Start());
    bm::World& ann = ThinClient("Ann", link.LocalEndpoint());
    bm::World& bob = ThinClient("Bob", EndpointOf(server));
    ASSERT_TRUE(RunUntil([&] {
        return ReadyToFight(server, CharacterOf(server, "Ann")) && ReadyToFight(server, CharacterOf(server, "Bob")) &&
               HasOwnPlayer(ann) && HasOwnPlayer(bob);
    }));
    RouteCommands(server, ann);
    RouteCommands(server, bob);
    const bm::Entity annOnServer = CharacterOf(server, "Ann");
    const bm::Entity bobOnServer = CharacterOf(server, "Bob");
    FaceOff(server, annOnServer, bobOnServer);
    for (int frame = 0; frame < 60; ++frame) Frame();
    ASSERT_FLOAT_EQ(server.GetComponent<Health>(bobOnServer).CurrentHealth, 100.0f);

    // Bob steps out of the line of fire on the server as Ann, still seeing him in it, pulls the
    // trigger: every shot reaches the server after he has gone.
    bm::LocalTransform moved = server.GetComponent<bm::LocalTransform>(bobOnServer);
    moved.Position.x += 3.0f;
    server.SetComponent(bobOnServer, moved);
    HoldTrigger(ann, true);
    const bm::Entity weapon = server.GetComponent<ActiveWeapon>(annOnServer).Entity;
    for (int frame = 0; frame < 60 && server.GetComponent<BaseWeapon>(weapon).TotalShotsCount < 3; ++frame) Frame();
    HoldTrigger(ann, false);
    EXPECT_GE(server.GetComponent<BaseWeapon>(weapon).TotalShotsCount, 1u);
    EXPECT_NEAR(server.GetComponent<bm::LocalTransform>(bobOnServer).Position.x, moved.Position.x, 0.5f);
    // Hit by the first shot, rewound to before the step; once Ann's screen shows him gone her
    // shots pass where he stood.
    EXPECT_LT(server.GetComponent<Health>(bobOnServer).CurrentHealth, 100.0f);
    EXPECT_GT(server.GetComponent<Health>(bobOnServer).CurrentHealth, 0.0f);
    link.Stop();
}

}  // namespace
}  // namespace game::testing
