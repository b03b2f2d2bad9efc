// A dedicated server on one map with bots and no human players, for the bots' soak, their path
// picture and the tick benchmarks: the server program's systems, the map loaded, and the server's
// own bot spawns, all at once rather than one a second while it fills, each first character then
// moved to its own spot of the navigation mesh (a map has four spawn points; bots made at once on
// them would push each other off the map). A seat that counts as a human keeps the bots in the
// match, as they leave with the last human.
#pragma once

#include "engine/character/CharacterSystems.h"
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntityScenes.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetSystems.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/NetworkStreamDriver.h"
#include "game/common/GameResources.h"
#include "game/common/Map.h"
#include "game/match/CharacterAnimationRegistration.h"
#include "game/match/GameManagementSystem.h"
#include "game/match/MatchRegistration.h"
#include "game/match/NavAgentSystem.h"
#include "game/match/PlayerRegistration.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/WeaponsRegistration.h"
#include "game/player/Health.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/startup/ServerConnectionUtils.h"
#include "game/startup/GameProgram.h"
#include "game/startup/StartupRegistration.h"
#include "game/weapons/WeaponBakers.h"
#include "game/wire/WireFormatSystems.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SceneLoadRequestSystem.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace game::testing {

class BotServer {
public:
    static constexpr float kStep = 1.0f / 60.0f;

    BotServer(const std::filesystem::path& contentRoot, Map map, int bots) : content_(contentRoot) {
        RegisterSharedGameSystems(systems_);
        RegisterGameBakers(bakers_);
        bootstrap_.SetSystemRegistry(&systems_);
        bm::EntityScenes::SetDefaultContent(&content_, &bakers_);

        dayNight_.m_GameConfigRef.maxBotCount = bots;
        dayNight_.m_GameConfigRef.maxPlayerAllowed = 10;
        dayNight_.m_GameConfigRef.delayBetweenPlayers = 0;
        for (int i = 0; i < bots && i < ServerGameSystem::kBotTableSize; ++i)
            dayNight_.m_GameConfigRef.botConfig.push_back({"Bot" + std::to_string(i), "bot-id-" + std::to_string(i)});
        dayNight_.DataUpdated = true;
        ChangeMaterialProperty::Instance = &dayNight_;

        bm::World& local = bootstrap_.CreateLocalWorld(ServerConnectionUtils::kLocalWorldName);
        bm::World::SetDefaultWorld(&local);
        bm::EntityScenes::LoadSceneAsync(local, "scenes/GameResources");
        for (int i = 0; i < 10 && !local.HasSingleton<GameResources>(); ++i) StepAll();
        if (!local.HasSingleton<GameResources>()) return;

        server_ = &bootstrap_.CreateServerWorld(ServerConnectionUtils::kServerWorldName);
        const GameResources resources = local.GetSingleton<GameResources>();
        server_->AddComponent(server_->CreateEntity(), resources.GetClientServerTickRate());
        if (!server_->GetSingleton<bm::NetworkStreamDriver>().Listen(bm::Endpoint::LoopbackIpv4(0))) return;
        bm::EntityScenes::LoadSceneAsync(*server_, resources.GameResourcesScene);
        bm::EntitySceneReference scene;
        if (!GameManagementSystem::FindMapScene(local, static_cast<int32_t>(map), "Host", scene)) return;
        const bm::Entity load = SceneLoadRequestSystem::CreateSceneLoadRequest(*server_, scene);
        server_->AddComponent(server_->CreateEntity(), ServerGameSystem::AcceptJoinsOnceScenesLoadedRequest{load});
        for (int i = 0; i < 600 && !server_->GetSingleton<ServerGameSystem::Singleton>().AcceptJoins; ++i) StepAll();
        if (!server_->GetSingleton<ServerGameSystem::Singleton>().AcceptJoins) return;

        // The seat: a human player with no character, so no bot ever targets it. The gate: a living
        // character far below the map, which lets the first bot spawn and goes when it has.
        const bm::Entity seat = server_->CreateEntity();
        server_->AddComponent(seat, ThirdPersonPlayer{bm::FixedString64Bytes("Seat"), {}, 0, {}, {}, false});
        server_->AddComponent(seat, ServerGameSystem::BotComponent{});
        gate_ = server_->CreateEntity<ThirdPersonCharacterComponent>();
        server_->AddComponent(gate_, bm::LocalTransform::FromPosition({0.0f, -1000.0f, 0.0f}));
        Health health;
        health.MaxHealth = health.CurrentHealth = 100.0f;
        server_->AddComponent(gate_, health);

        // Ready once every bot has had a character: with many, the first fights start meanwhile.
        for (int i = 0; i < 20 * bots + 600 && static_cast<int>(scattered_.size()) < bots; ++i) {
            // The server staggers bot spawns a second apart; here they come as soon as they are made.
            server_->Query<ServerGameSystem::CharacterSpawnRequest>().ForEach(
                [](ServerGameSystem::CharacterSpawnRequest& request) { request.Delay = 0.0f; });
            StepAll();
            Scatter();
            if (!gate_.IsNull() && !BotCharacters().empty()) {
                server_->DestroyEntity(gate_);
                gate_ = bm::Entity::Null;
            }
        }
        ready_ = static_cast<int>(scattered_.size()) == bots;
    }

    ~BotServer() {
        bootstrap_.DisposeAllWorlds();
        bm::World::SetDefaultWorld(nullptr);
        bm::EntityScenes::SetDefaultContent(nullptr, nullptr);
        ChangeMaterialProperty::Instance = nullptr;
    }

    BotServer(const BotServer&) = delete;
    BotServer& operator=(const BotServer&) = delete;

    // The map is loaded and every bot has had its character.
    bool Ready() const { return ready_; }
    bm::World& Server() { return *server_; }

    // One 60 Hz frame of every world.
    static void StepAll() {
        const std::vector<bm::World*> worlds = bm::World::All();
        for (bm::World* world : worlds) {
            if (world->IsCreated()) world->Step(kStep);
        }
    }

    // The bots' living and dying characters, with the network ids of their players.
    struct BotCharacter {
        int32_t networkId = 0;
        bm::Entity character;
        bm::Entity player;
    };
    std::vector<BotCharacter> BotCharacters() {
        std::vector<BotCharacter> out;
        if (server_ == nullptr) return out;
        server_->Query<const ThirdPersonCharacterComponent, const OwningPlayer>().ForEach(
            [&](bm::Entity character, const ThirdPersonCharacterComponent&, const OwningPlayer& owner) {
                if (!server_->Exists(owner.Entity) || !server_->HasComponent<ServerGameSystem::BotComponent>(owner.Entity)) return;
                const ServerGameSystem::BotComponent bot = server_->GetComponent<ServerGameSystem::BotComponent>(owner.Entity);
                if (bot.IsThisBot) out.push_back({bot.NetworkId, character, owner.Entity});
            });
        return out;
    }

private:
    // Each bot's first character to the middle of a ground polygon of its own, drawn at random.
    void Scatter() {
        const NavAgentSystem* nav = server_->GetExistingSystem<NavAgentSystem>();
        if (nav == nullptr || nav->NavMeshInUse() == nullptr) return;
        if (spots_.empty()) {
            nav->NavMeshInUse()->ForEachPolygon([&](const bm::NavMesh::PolygonView& polygon) {
                if (polygon.offMeshLink || polygon.disabled || polygon.outline.empty()) return;
                bm::float3 centre(0.0f);
                for (const bm::float3& corner : polygon.outline) centre += corner;
                spots_.push_back(centre / static_cast<float>(polygon.outline.size()));
            });
            std::shuffle(spots_.begin(), spots_.end(), std::mt19937(17));
        }
        for (const BotCharacter& bot : BotCharacters()) {
            if (spots_.empty() || !scattered_.insert(bot.networkId).second) continue;
            bm::LocalTransform& pose = server_->GetComponentRW<bm::LocalTransform>(bot.character);
            pose.Position = spots_[scattered_.size() % spots_.size()] + bm::float3(0.0f, 0.1f, 0.0f);
        }
    }

    bm::SystemRegistry systems_;
    NetCodeBootstrap bootstrap_;
    bm::BakerRegistry bakers_;
    bm::ContentLibrary content_;
    ChangeMaterialProperty dayNight_;
    bm::World* server_ = nullptr;
    bm::Entity gate_;
    std::vector<bm::float3> spots_;
    std::set<int32_t> scattered_;
    bool ready_ = false;
};

}  // namespace game::testing
