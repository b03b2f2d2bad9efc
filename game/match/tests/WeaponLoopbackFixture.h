// Weapons over real loopback connections in one process: a server on the beach map with joins
// open, thin and full clients that join it, and the steps a scripted fight needs (finding the
// characters, facing them off, holding the trigger).
#pragma once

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
#include "game/weapons/WeaponControl.h"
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

#include <functional>

namespace game::testing {

inline constexpr int32_t kLoopbackBeachMap = static_cast<int32_t>(Map::BeachMap);

class WeaponLoopbackFixture : public StartupFixture {
protected:
    WeaponLoopbackFixture() {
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
        triggers_.clear();
        StartupFixture::TearDown();
        ChangeMaterialProperty::Instance = nullptr;
    }

    // Every world once; a moment of real time lets the datagrams land. A held or released
    // trigger is written into its client's input first, as the game's input gathering does at
    // the start of every frame.
    virtual void Frame() {
        for (const auto& [client, held] : triggers_) WriteTrigger(*client, held);
        StepAll();
        std::this_thread::sleep_for(pause_);
    }
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 900) {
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
        EXPECT_TRUE(GameManagementSystem::FindMapScene(server, kLoopbackBeachMap, "Host", map));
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
        join.mapName = kLoopbackBeachMap;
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
    static bool HasOwnPlayer(bm::World& thin) {
        return thin.Query<const ThirdPersonPlayerInputs, const bm::GhostOwnerIsLocal>().CalculateEntityCount() == 1;
    }
    // The command the client sends from now on: the trigger held or not. Kept and written again
    // every frame: a predicting client's command pass leaves the input of the last tick it
    // simulated in the component, and a frame that adds no tick re-simulates the newest stored
    // command. Written once, a release would give way to that command's press, which every
    // later command would then carry on.
    void HoldTrigger(bm::World& thin, bool held) {
        triggers_[&thin] = held;
        WriteTrigger(thin, held);
    }
    static void WriteTrigger(bm::World& thin, bool held) {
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
        join.mapName = kLoopbackBeachMap;
        bm::EntitySceneReference map;
        EXPECT_TRUE(GameManagementSystem::FindMapScene(client, kLoopbackBeachMap, "Join", map));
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
    std::map<bm::World*, bool> triggers_;
};

}  // namespace game::testing
