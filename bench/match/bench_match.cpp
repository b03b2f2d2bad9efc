// The server's match-flow tick at 60 Hz with 100, 500 and 1,000 bot players (and one human): the
// match loop, the bot respawn timer, the death step and the delayed despawn, with every bot's
// character spawned. Reports microseconds per tick and per player.
#include "engine/core/Log.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/RpcCommandRequest.h"
#include "game/common/GameResources.h"
#include "game/common/GameResourcesWeapon.h"
#include "game/common/PlayerVisuals.h"
#include "game/match/CharacterDeathServerSystem.h"
#include "game/match/ClientGameSystem_JoinRequest.h"
#include "game/match/DelayedDespawnSystem.h"
#include "game/match/HealthAuthoring.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/UpdateBotLifeBarSystem.h"
#include "game/online/HostedGameInfo.h"
#include "game/online/ServerMatchServices.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/world/SpawnPoint.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using game::ServerGameSystem;

// Counts the calls instead of making them.
class NullServices final : public game::ServerMatchServices {
public:
    void SetPlayerCount(int, int) override { ++calls; }
    void QueueBotLeaderboardEntry(const std::string&, const std::string&, float, int) override { ++calls; }
    void SendTheStopWatchTimerValueForBot(const std::string&, const std::string&, float, int) override { ++calls; }
    void HandlePlayerCountAndInGameLeaderboard(const std::string&) override { ++calls; }
    int64_t calls = 0;
};

class Server {
public:
    explicit Server(int bots) {
        hosted_.gameInfo = game::GameServerInfo_Data(game::GameServerInfo{});
        game::ServerMatchServices::SetInstance(&services_);
        BuildResources();
        ecb_ = &world_.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        game_ = &world_.GetOrCreateSystem<ServerGameSystem>();
        lifeBar_ = &world_.GetOrCreateSystem<game::UpdateBotLifeBarSystem>();
        death_ = &world_.GetOrCreateSystem<game::CharacterDeathServerSystem>();
        despawn_ = &world_.GetOrCreateSystem<game::DelayedDespawnSystem>();

        const bm::Entity human = world_.CreateEntity();
        world_.AddComponent(human, bm::NetworkId{1});
        game::ClientGameSystem_JoinRequest join;
        join.PlayerId = bm::FixedString64Bytes("human");
        const bm::Entity rpc = world_.CreateEntity();
        world_.AddComponent(rpc, join);
        world_.AddComponent(rpc, bm::ReceiveRpcCommandRequest{human});
        Tick();
        world_.GetSingletonRW<ServerGameSystem::Singleton>().MaxBotCount = bots;
        world_.GetSingletonRW<ServerGameSystem::Singleton>().MaxPlayerAllowed = bots + 10;
        // Setting up: skip the bots' staggered spawn delays.
        const bm::EntityQuery requests = world_.Query<ServerGameSystem::CharacterSpawnRequest>();
        while (world_.Query<const game::ThirdPersonCharacterComponent>().CalculateEntityCount() < bots + 1) {
            requests.ForEach([](ServerGameSystem::CharacterSpawnRequest& r) { r.Delay = -1.0f; });
            Tick();
        }
        Tick(2);
    }
    ~Server() {
        game::ServerMatchServices::SetInstance(nullptr);
    }

    void Tick(int count = 1) {
        constexpr float step = 1.0f / 60.0f;
        for (int i = 0; i < count; ++i) {
            elapsed_ += step;
            world_.SetTime(bm::TimeData{elapsed_, step});
            ecb_->Update();
            game_->Update();
            lifeBar_->Update();
            death_->Update();
            despawn_->Update();
        }
    }

private:
    bm::Entity Prefab() {
        const bm::Entity e = world_.CreateEntity();
        world_.AddComponent<bm::Prefab>(e);
        return e;
    }
    void BuildResources() {
        game::GameResources resources;
        resources.PlayerGhost = Prefab();
        world_.AddComponent(resources.PlayerGhost, game::ThirdPersonPlayer{});
        world_.AddComponent(resources.PlayerGhost, ServerGameSystem::BotComponent{});
        const bm::Entity character = Prefab();
        world_.AddComponent(character, game::ThirdPersonCharacterComponent{});
        world_.AddComponent(character, game::HealthAuthoring{}.Baked());
        world_.AddComponent(character, game::PlayerScore{});
        world_.AddComponent(character, game::OwningPlayer{});
        world_.AddComponent(character, game::ActiveWeapon{});
        world_.AddComponent(character, ServerGameSystem::BotComponent{});
        world_.AddComponent(character, bm::LocalTransform{});
        resources.OrbitCameraGhost = Prefab();
        world_.AddComponent(resources.OrbitCameraGhost, game::OwningPlayer{});
        resources.GrenadeGhost = Prefab();
        const bm::Entity weapon = Prefab();
        const bm::Entity entity = world_.CreateEntity();
        world_.AddComponent(entity, resources);
        world_.AddBuffer<game::PlayerVisuals>(entity).Add(game::PlayerVisuals{character});
        auto weapons = world_.AddBuffer<game::GameResourcesWeapon>(entity);
        weapons.Add(game::GameResourcesWeapon{weapon});
        weapons.Add(game::GameResourcesWeapon{weapon});
        for (int i = 0; i < 16; ++i) {
            const bm::Entity point = world_.CreateEntity();
            world_.AddComponent(point, game::SpawnPoint{game::Map::BigCityMap});
            bm::LocalToWorld pose;
            pose.Value[3] = glm::vec4(float(i) * 3.0f, 0.0f, 0.0f, 1.0f);
            world_.AddComponent(point, pose);
        }
    }

    bm::World world_{"ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server};
    game::HostedGameInfo hosted_;
    NullServices services_;
    bm::EntityCommandBufferSystem* ecb_ = nullptr;
    bm::SystemBase* game_ = nullptr;
    bm::SystemBase* lifeBar_ = nullptr;
    bm::SystemBase* death_ = nullptr;
    bm::SystemBase* despawn_ = nullptr;
    double elapsed_ = 0.0;
};

void BM_ServerMatchTick(benchmark::State& state) {
    bm::Log::SetEnabled(false);
    const int bots = static_cast<int>(state.range(0));
    Server server(bots);
    for (auto _ : state) server.Tick();
    const double ticks = static_cast<double>(state.iterations());
    // Inverted rates: seconds per tick and per player-tick (shown with SI prefixes, "u" = µs).
    state.counters["per_tick"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_player"] =
        benchmark::Counter(ticks * (bots + 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bm::Log::SetEnabled(true);
}
BENCHMARK(BM_ServerMatchTick)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
