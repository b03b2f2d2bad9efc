// The dedicated server's full tick of the real game at 100, 500 and 1,250 players on MegapolisCity:
// bots moving and fighting (navigation, their input, character control, physics, weapons, aim
// assist, the match loop) and connected thin clients that play and receive the snapshots the server
// builds and sends each tick. Reports milliseconds per server tick, CPU (every thread of the process
// while the server steps) and wall, and the share spent building and sending snapshots.
#include "bench/net/LoadRunGameServer.h"
#include "bench/net/LoadRunGameplay.h"
#include "bench/net/LoadRunProcess.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "game/startup/GameDriverConstructor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace bm::loadrun;
using Clock = std::chrono::steady_clock;
constexpr float kStep = 1.0f / 60.0f;

// The game's server settings with room for every connection of the benchmark from 127.0.0.1.
class BenchDrivers : public bm::INetworkDriverConstructor {
public:
    explicit BenchDrivers(int connections) {
        server_ = bm::DefaultServerNetworkSettings(connections + 16);
        game::GameDriverConstructor::FixServerQueueSettings(server_, game::GameDriverConstructor::kServerQueueCapacity);
        server_.maxPeersPerAddress = server_.maxHalfOpenPerAddress = connections + 16;
        server_.maxConnectAttemptsPerAddressPerSecond = connections + 16;
        server_.maxHalfOpenDivisor = 1;
    }
    void CreateClientDriver(bm::World&, bm::NetworkDriverStore& store) override {
        store.RegisterDriver(bm::DefaultClientNetworkSettings());
    }
    void CreateServerDriver(bm::World&, bm::NetworkDriverStore& store) override { store.RegisterDriver(server_); }

private:
    bm::NetworkSettings server_;
};

void StepClients(const std::vector<bm::World*>& clients) {
    for (bm::World* client : clients) client->Step(kStep);
}

void BM_FullServerTick(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const int connections = static_cast<int>(state.range(1));
    GameServerOptions options;
    options.bots = players - connections;
    options.maxPlayers = players + 50;
    auto server = std::make_unique<GameLoadServer>(std::filesystem::path(BM_SOURCE_DIR) / "content", options,
                                                   std::make_unique<BenchDrivers>(connections));
    std::string error;
    bm::World* world = server->Start(error);
    if (world == nullptr) return state.SkipWithError(error.c_str());
    ServerReceiveStats probe;
    world->AddComponent(world->CreateEntity(), ReceiveProbe{&probe});

    game::NetCodeBootstrap& bootstrap = server->Bootstrap();
    bootstrap.AutoConnectPort = world->GetSingleton<bm::NetworkStreamDriver>().GetLocalEndPoint().Port();
    bootstrap.DefaultConnectAddress = bm::Endpoint::LoopbackIpv4();
    std::vector<bm::World*> clients;
    for (int i = 0; i < connections; ++i) clients.push_back(&CreateGameThinClient(bootstrap, options.map, static_cast<size_t>(i)));

    // Everyone in the match, then five seconds for the fighting to spread. Not everyone has a
    // character: in a crowd this dense a good share is always dead or waiting to respawn. The
    // match adds its bots one an update, as it does in play: driving it several times a frame to
    // add them faster leaves a crowd that dies away without respawning (1,183 bots fell to 378
    // within 25 s).
    const auto filled = [&] {
        const GameLoadServer::Census census = server->Count();
        return census.botPlayers >= options.bots && census.humanPlayers >= connections;
    };
    for (int i = 0; i < 60 * 600 && !filled(); ++i) {
        StepClients(clients);
        server->Frame(kStep);
    }
    if (!filled()) return state.SkipWithError("the players did not all get into the match");
    for (int i = 0; i < 300; ++i) {
        StepClients(clients);
        server->Frame(kStep);
    }

    double cpuSeconds = 0;
    double wallSeconds = 0;
    int64_t ticks = 0;
    probe.recording = true;
    // BM_SYSTEM_TIMES=1: where the measured ticks' time went, system by system.
    const bool systemTimes = std::getenv("BM_SYSTEM_TIMES") != nullptr;
    if (systemTimes) {
        for (const auto& system : world->Systems()) system->ResetTiming();
        world->SetSystemTiming(true);
    }
    for (auto _ : state) {
        state.PauseTiming();
        StepClients(clients);
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = Clock::now();
        server->Frame(kStep);
        wallSeconds += std::chrono::duration<double>(Clock::now() - wallBefore).count();
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        ++ticks;
    }
    probe.recording = false;
    if (systemTimes) {
        world->SetSystemTiming(false);
        PrintSystemTimes(*world, static_cast<uint64_t>(ticks));
    }
    const GameLoadServer::Census census = server->Count();
    const int linked = world->Query<const bm::NetworkStreamConnection, const bm::NetworkStreamInGame>().CalculateEntityCount();
    const double n = static_cast<double>(std::max<int64_t>(1, ticks));
    state.counters["wall_ms_per_tick"] = wallSeconds * 1e3 / n;
    state.counters["cpu_ms_per_tick"] = cpuSeconds * 1e3 / n;
    state.counters["cores_busy"] = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0.0;
    state.counters["snapshot_ms_per_tick"] = probe.sendSeconds * 1e3 / n;
    state.counters["snapshot_us_per_connection"] = linked > 0 ? probe.sendSeconds * 1e6 / n / linked : 0.0;
    state.counters["budget_share"] = wallSeconds / n * 60.0;
    state.counters["characters"] = census.botCharacters + census.humanCharacters;
    state.counters["connections"] = linked;
    state.counters["dead"] = census.dead;
    server.reset();
}
// Players and, of them, thin clients connected over loopback (the rest are bots).
BENCHMARK(BM_FullServerTick)
    ->Args({100, 32})
    ->Args({500, 64})
    ->Args({1250, 64})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(240)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bm::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
