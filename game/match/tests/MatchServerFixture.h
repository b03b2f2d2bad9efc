// A server world with the match systems, stepped one tick at a time in frame order, with entity
// templates and a map built in code, fake client connections and a recording services facade.
#pragma once

#include "engine/core/Log.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/common/PlayerVisuals.h"
#include "game/match/CharacterDeathServerSystem.h"
#include "game/match/ClientGameSystem_JoinRequest.h"
#include "game/match/ClientGameSystem_PlayerRoleChangeRequest.h"
#include "game/match/ClientGameSystem_RespawnRequest.h"
#include "game/match/ClientGameSystem_SpectateCameraChangeRequest.h"
#include "game/match/DelayedDespawnSystem.h"
#include "game/match/HealthAuthoring.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/UpdateBotLifeBarSystem.h"
#include "game/online/HostedGameInfo.h"
#include "game/online/ServerMatchServices.h"
#include "game/player/CharacterVisualEntityBuffer.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/world/ChangeMaterialProperty.h"
#include "game/world/SpawnPoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace game::testing {

// Records what the match loop asks of the services.
class RecordingServices final : public ServerMatchServices {
public:
    // Queued and Reports share this shape, so a test can check the same four values whichever of
    // the two calls the match loop made.
    struct BotEntry {
        std::string Board, Id;
        float Timer;
        int Kills;
    };
    void SetPlayerCount(int newCount, int serverID) override { PlayerCounts.push_back({newCount, serverID}); }
    void QueueBotLeaderboardEntry(const std::string& board, const std::string& id, float timer, int kills) override {
        Queued.push_back({board, id, timer, kills});
    }
    void SendTheStopWatchTimerValueForBot(const std::string& board, const std::string& id, float timer, int kills) override {
        Reports.push_back({board, id, timer, kills});
    }
    // Only the id is kept, in call order, and a repeated call adds a second entry, so a test can
    // tell one removal from two.
    void HandlePlayerCountAndInGameLeaderboard(const std::string& playerId) override { Removed.push_back(playerId); }

    // Count first, server ID second, as in the arguments of SetPlayerCount. Every call is
    // appended, even one that repeats the previous count.
    std::vector<std::pair<int, int>> PlayerCounts;
    std::vector<BotEntry> Queued, Reports;
    std::vector<std::string> Removed;
};

// A test queues input as entities (Connect, SendJoin, SendRpc), calls Tick, then reads the world
// or services_. What a system records into the command buffer during one tick reaches the world
// only at the next playback, so a result of tick N may need a further Tick, or PlaybackOnly,
// before it shows.
class MatchServerTest : public ::testing::Test {
protected:
    using S = ServerGameSystem;
    static constexpr float kStep = 1.0f / 60.0f;

    // A derived fixture with its own SetUp has to call this one first, because the system pointers
    // are null and the world has no templates until it has run.
    void SetUp() override {
        ServerMatchServices::SetInstance(&services_);
        // gameInfo has to be filled before the next line reaches through it to set the map. That
        // map is also the default of AddSpawnPoint, so spawn points added without a map belong to
        // the hosted one.
        hosted_.gameInfo = GameServerInfo_Data(GameServerInfo{});
        hosted_.gameInfo->Data.Map = Map::BigCityMap;
        BuildResources();
        // The systems are created here but driven by hand from Tick and FrameOfTicks; creation
        // order does not decide the order they run in.
        ecb_ = &world_.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        game_ = &world_.GetOrCreateSystem<ServerGameSystem>();
        lifeBar_ = &world_.GetOrCreateSystem<UpdateBotLifeBarSystem>();
        death_ = &world_.GetOrCreateSystem<CharacterDeathServerSystem>();
        despawn_ = &world_.GetOrCreateSystem<DelayedDespawnSystem>();
    }

    void TearDown() override {
        // services_ is a member and dies with the fixture, so the static pointer is cleared while
        // it is still alive. ChangeMaterialProperty::Instance is static too and would otherwise
        // carry over into the next test.
        ServerMatchServices::SetInstance(nullptr);
        ChangeMaterialProperty::Instance = nullptr;
    }

    // One server tick: playback of last tick's changes, then the systems in their frame order.
    void Tick(int count = 1, float step = kStep) {
        for (int i = 0; i < count; ++i) {
            // Time moves before the systems run, so the first default tick sees about 0.0167 s,
            // not 0, and Tick(3) ends at about 0.05 s.
            elapsed_ += step;
            world_.SetTime(bm::TimeData{elapsed_, step});
            // Playback comes first so that all four systems see last tick's recorded changes
            // already applied.
            ecb_->Update();
            game_->Update();
            lifeBar_->Update();
            death_->Update();
            despawn_->Update();
        }
    }

    // Several ticks in one frame: the systems run once a tick, while the buffer they record into
    // plays back only at the start of the frame.
    void FrameOfTicks(int ticks, float step = kStep) {
        // One playback for the whole frame: with FrameOfTicks(3), what the first tick records is
        // still pending in the second and third, and lands at the next Tick, FrameOfTicks or
        // PlaybackOnly. This exposes code that would queue the same thing twice.
        ecb_->Update();
        for (int i = 0; i < ticks; ++i) {
            elapsed_ += step;
            world_.SetTime(bm::TimeData{elapsed_, step});
            game_->Update();
            lifeBar_->Update();
            death_->Update();
            despawn_->Update();
        }
    }

    // Plays back what the last tick queued without running the systems, to look at it.
    void PlaybackOnly() { ecb_->Update(); }

    bm::Entity Prefab() {
        const bm::Entity e = world_.CreateEntity();
        world_.AddComponent<bm::Prefab>(e);
        return e;
    }

    // The templates are made first because resources_ and the two buffers on the resources entity
    // hold their entity handles.
    void BuildResources() {
        playerTemplate_ = Prefab();
        world_.AddComponent(playerTemplate_, ThirdPersonPlayer{});
        world_.AddComponent(playerTemplate_, S::BotComponent{});

        characterTemplate_ = Prefab();
        world_.AddComponent(characterTemplate_, ThirdPersonCharacterComponent{});
        world_.AddComponent(characterTemplate_, HealthAuthoring{}.Baked());
        world_.AddComponent(characterTemplate_, PlayerScore{});
        world_.AddComponent(characterTemplate_, OwningPlayer{});
        world_.AddComponent(characterTemplate_, ActiveWeapon{});
        world_.AddComponent(characterTemplate_, S::BotComponent{});
        world_.AddComponent(characterTemplate_, bm::LocalTransform{});
        auto looks = world_.AddBuffer<CharacterVisualEntityBuffer>(characterTemplate_);
        // Fifteen default entries, so look indices 0 to 14 are in range.
        for (int i = 0; i < 15; ++i) looks.Add(CharacterVisualEntityBuffer{});

        cameraTemplate_ = Prefab();
        world_.AddComponent(cameraTemplate_, OwningPlayer{});
        grenadeTemplate_ = Prefab();
        BaseWeapon grenade;
        grenade.IsGrenade = true;
        world_.AddComponent(grenadeTemplate_, grenade);
        // Each template's WeaponIndex equals its place in weaponTemplates_, and the buffer below
        // is filled in that order, so slot 1 holds the weapon with index 1. Keep the three in step
        // when adding a weapon.
        for (uint32_t index = 0; index < 2; ++index) {
            weaponTemplates_[index] = Prefab();
            BaseWeapon weapon;
            weapon.WeaponIndex = index;
            world_.AddComponent(weaponTemplates_[index], weapon);
        }

        resources_.PlayerGhost = playerTemplate_;
        resources_.OrbitCameraGhost = cameraTemplate_;
        resources_.GrenadeGhost = grenadeTemplate_;
        resourcesEntity_ = world_.CreateEntity();
        world_.AddComponent(resourcesEntity_, resources_);
        // There is a single visual, so index 0, the default in JoinOptions, is the only one with
        // an entry.
        world_.AddBuffer<PlayerVisuals>(resourcesEntity_).Add(PlayerVisuals{characterTemplate_});
        auto weapons = world_.AddBuffer<GameResourcesWeapon>(resourcesEntity_);
        weapons.Add(GameResourcesWeapon{weaponTemplates_[0]});
        weapons.Add(GameResourcesWeapon{weaponTemplates_[1]});
    }

    bm::Entity AddSpawnPoint(bm::float3 position, Map map = Map::BigCityMap) {
        const bm::Entity e = world_.CreateEntity();
        world_.AddComponent(e, SpawnPoint{map});
        bm::LocalToWorld pose;
        // glm matrices are stored by column, and the fourth column holds the translation; a point
        // needs w = 1.
        pose.Value[3] = glm::vec4(position, 1.0f);
        world_.AddComponent(e, pose);
        return e;
    }

    // A client connection as the network layer leaves it once the handshake is done.
    bm::Entity Connect() {
        const bm::Entity e = world_.CreateEntity();
        // IDs run 1, 2, 3 within a test and are not reused after Disconnect.
        world_.AddComponent(e, bm::NetworkId{nextNetworkId_++});
        world_.AddComponent(e, bm::NetworkStreamConnection{});
        return e;
    }

    // Two clients joining with the defaults would share one name and one Id, so give the second
    // its own when they should count as different players.
    struct JoinOptions {
        std::string Name = "Ann";
        std::string Id = "player-1";
        bool Spectator = false;
        int32_t Visual = 0;
        int32_t Kills = 0;
    };
    // The request is built as if already received: it waits in the world as an entity of its own
    // until a tick runs the systems.
    void SendJoin(bm::Entity connection, const JoinOptions& options) {
        ClientGameSystem_JoinRequest join;
        join.PlayerName = bm::FixedString64Bytes(options.Name);
        join.PlayerId = bm::FixedString64Bytes(options.Id);
        join.Spectator = options.Spectator;
        join.PlayerVisualIndex = options.Visual;
        join.PersistedData.KillCount = options.Kills;
        const bm::Entity e = world_.CreateEntity();
        world_.AddComponent(e, join);
        world_.AddComponent(e, bm::ReceiveRpcCommandRequest{connection});
    }
    template <typename Rpc>
    void SendRpc(bm::Entity connection, const Rpc& rpc = Rpc{}) {
        const bm::Entity e = world_.CreateEntity();
        // An empty request type has no value to store, so it is added by type alone; one with
        // fields is added with its contents.
        if constexpr (std::is_empty_v<Rpc>) {
            world_.AddComponent<Rpc>(e);
        } else {
            world_.AddComponent(e, rpc);
        }
        world_.AddComponent(e, bm::ReceiveRpcCommandRequest{connection});
    }

    // What the network layer does when a link ends.
    void Disconnect(bm::Entity connection) {
        // The state is written while the entity still exists, since its handle cannot be written
        // through once destroyed. Connect adds no ConnectionState, so this relies on the component
        // having been added by then.
        world_.SetComponent(connection, bm::ConnectionState{bm::ConnectionState::State::Disconnected});
        world_.DestroyEntity(connection);
    }

    S::Singleton& Singleton() { return world_.GetSingletonRW<S::Singleton>(); }
    template <typename... T>
    int Count() {
        // Counts entities that have all the listed components together: Count<A, B>() is not the
        // sum of Count<A>() and Count<B>().
        return world_.Query<const T...>().CalculateEntityCount();
    }
    std::vector<bm::Entity> Characters() { return world_.Query<const ThirdPersonCharacterComponent>().ToEntityArray(); }
    std::vector<S::CharacterSpawnRequest> SpawnRequests() {
        return world_.Query<const S::CharacterSpawnRequest>().ToComponentArray<S::CharacterSpawnRequest>();
    }
    // Queue-position messages still waiting to be sent, to `connection`.
    std::vector<S::PlayerQueueIndexUpdate> QueueMessages(bm::Entity connection) {
        std::vector<S::PlayerQueueIndexUpdate> out;
        world_.Query<const S::PlayerQueueIndexUpdate, const bm::SendRpcCommandRequest>().ForEach(
            [&](const S::PlayerQueueIndexUpdate& update, const bm::SendRpcCommandRequest& send) {
                // Messages to other connections wait in the same world, so they are filtered by
                // target.
                if (send.TargetConnection == connection) out.push_back(update);
            });
        return out;
    }
    // The RPC send system would take these; the tests drop them once read.
    void DropSentMessages() { world_.DestroyEntities(world_.Query<const bm::SendRpcCommandRequest>()); }

    // Needs JoinedClient on the connection, so call it only once the join has been handled and
    // played back.
    bm::Entity PlayerOf(bm::Entity connection) { return world_.GetComponent<S::JoinedClient>(connection).PlayerEntity; }
    // Goes from connection to player entity to the character that player controls, and returns
    // whatever handle the player holds at that moment.
    bm::Entity CharacterOf(bm::Entity connection) {
        return world_.GetComponent<ThirdPersonPlayer>(PlayerOf(connection)).ControlledCharacter;
    }

    // The hosted resource the dedicated-server start would have loaded; current while the test runs.
    HostedGameInfo hosted_;
    bm::World world_{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    RecordingServices services_;
    GameResources resources_;
    bm::Entity resourcesEntity_, playerTemplate_, characterTemplate_, cameraTemplate_, grenadeTemplate_;
    bm::Entity weaponTemplates_[2];
    // These point at systems the world owns; they are never deleted here and are valid only while
    // world_ lives.
    bm::EntityCommandBufferSystem* ecb_ = nullptr;
    ServerGameSystem* game_ = nullptr;
    UpdateBotLifeBarSystem* lifeBar_ = nullptr;
    CharacterDeathServerSystem* death_ = nullptr;
    DelayedDespawnSystem* despawn_ = nullptr;
    double elapsed_ = 0.0;
    int32_t nextNetworkId_ = 1;
};

}  // namespace game::testing
