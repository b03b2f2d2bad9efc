// The dedicated server's tick at 60 Hz with 500 and 1,000 bots and no humans on the largest map
// (MegapolisCity): navigation, the bots' input, character control and physics, aim assist,
// finishers, animation and the match loop, once the bots are spread out, moving and fighting.
// Ten simulated seconds are timed; reports microseconds per tick and per bot (wall), the process's
// CPU per tick over all threads, the share of the 60 Hz budget a tick takes, and what share of the
// bots moved or fought meanwhile. The second argument is the worker count (0: one per core); at
// least two, since the map's scene loads as a job that only a worker thread advances between frames.
#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/startup/tests/BotServer.h"
#include "game/world/NavAgentComponent.h"
#include "game/world/WaypointBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>

namespace {

using game::testing::BotServer;

constexpr float kWarmUpSeconds = 5.0f;

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_ServerTickWithBots(benchmark::State& state) {
    const int botCount = static_cast<int>(state.range(0));
    bm::Jobs::SetWorkerCount(static_cast<int>(state.range(1)));
    auto bots = std::make_unique<BotServer>(std::filesystem::path(BM_SOURCE_DIR) / "content", game::Map::MegapolisCity, botCount);
    if (!bots->Ready()) return state.SkipWithError("the bots did not all spawn");
    for (int i = 0; i < static_cast<int>(kWarmUpSeconds / BotServer::kStep); ++i) BotServer::StepAll();
    bm::World& server = bots->Server();

    std::map<int32_t, bm::float3> before;
    for (const auto& bot : bots->BotCharacters()) before[bot.networkId] = server.GetComponent<bm::LocalTransform>(bot.character).Position;
    int64_t ticks = 0;
    const double cpuStart = ProcessSeconds();
    for (auto _ : state) {
        server.Step(BotServer::kStep);
        ++ticks;
    }
    const double cpuSeconds = ProcessSeconds() - cpuStart;

    // Moving: a metre or more from where the timed ticks began. Fighting: a target and no path left.
    int moved = 0, fighting = 0, alive = 0;
    for (const auto& bot : bots->BotCharacters()) {
        if (server.GetComponent<game::Health>(bot.character).IsDead()) continue;
        ++alive;
        const auto start = before.find(bot.networkId);
        const bm::float3 now = server.GetComponent<bm::LocalTransform>(bot.character).Position;
        if (start != before.end() && glm::distance(start->second, now) >= 1.0f) ++moved;
        const game::NavAgentComponent agent = server.GetComponent<game::NavAgentComponent>(bot.player);
        if (server.Exists(agent.targetEntity) && server.GetBuffer<game::WaypointBuffer>(bot.player).Length() == 0) ++fighting;
    }
    state.SetItemsProcessed(ticks * botCount);
    state.counters["us_per_tick"] = benchmark::Counter(static_cast<double>(ticks) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us_per_bot_tick"] =
        benchmark::Counter(static_cast<double>(ticks * botCount) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["process_cpu_ms_per_tick"] = ticks > 0 ? cpuSeconds * 1e3 / static_cast<double>(ticks) : 0.0;
    state.counters["workers"] = bm::Jobs::WorkerCount();
    state.counters["alive"] = alive;
    state.counters["moved_share"] = alive > 0 ? static_cast<double>(moved) / alive : 0.0;
    state.counters["fighting_share"] = alive > 0 ? static_cast<double>(fighting) / alive : 0.0;
    state.counters["tick_budget_share"] = benchmark::Counter(static_cast<double>(ticks) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bots.reset();
    bm::Jobs::SetWorkerCount(0);
}
BENCHMARK(BM_ServerTickWithBots)->Args({500, 0})->Args({500, 8})->Args({1000, 0})->Args({1000, 8})->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bm::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
