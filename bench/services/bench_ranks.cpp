// Cost of a leaderboard rank and of a committed score change as the live board grows: the rank of
// an entry must not grow with the number of entries ahead of it.
#include "services/backend/RankIndex.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using bm::services::RankIndex;

// A board of `entries` players with scores spread over a day of seconds.
void Fill(RankIndex& index, int64_t entries) {
    std::mt19937_64 random(11);
    std::vector<RankIndex::Change> changes;
    changes.reserve(static_cast<size_t>(entries));
    for (int64_t i = 0; i < entries; ++i) {
        changes.push_back({RankIndex::Change::Kind::Set, "qa", "longestTimeInGame", "player-" + std::to_string(i),
                           static_cast<double>(random() % 86'400'00) / 100.0, static_cast<int64_t>(random() % 1'000'000)});
    }
    index.Apply(changes);
}

void BM_RankOfEntry(benchmark::State& state) {
    RankIndex index;
    Fill(index, state.range(0));
    std::mt19937_64 random(5);
    for (auto _ : state) {
        const int64_t player = static_cast<int64_t>(random() % static_cast<uint64_t>(state.range(0)));
        benchmark::DoNotOptimize(index.Ahead("qa", "longestTimeInGame", "player-" + std::to_string(player),
                                             static_cast<double>(random() % 86'400'00) / 100.0, 500'000));
    }
}

// One better score of a known player, applied as a commit applies it.
void BM_ApplyScoreChange(benchmark::State& state) {
    RankIndex index;
    Fill(index, state.range(0));
    std::mt19937_64 random(3);
    std::vector<RankIndex::Change> change(1);
    for (auto _ : state) {
        const int64_t player = static_cast<int64_t>(random() % static_cast<uint64_t>(state.range(0)));
        change[0] = {RankIndex::Change::Kind::Set, "qa", "longestTimeInGame", "player-" + std::to_string(player),
                     static_cast<double>(random() % 86'400'00) / 100.0, 2'000'000};
        index.Apply(change);
    }
}

BENCHMARK(BM_RankOfEntry)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ApplyScoreChange)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
