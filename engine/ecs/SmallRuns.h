// Spreads a pass over the workers in small runs taken from one shared cursor, so that a few dear
// items (a long ray, a deep cast) cannot hold the pass behind one worker's fixed share.
#pragma once

#include "engine/ecs/Jobs.h"

#include <algorithm>
#include <atomic>

namespace bm {

struct SmallRuns {
    // work(begin, end) over [0, count) in runs of `run` items, each run by whichever worker takes
    // it next; returns when every run is done. The runs of a worker come in rising order.
    template <typename Work>
    static void Run(const int count, const int run, const Work& work) {
        if (count <= 0) return;
        const int runs = (count + run - 1) / run;
        const int takers = std::min(runs, Jobs::WorkerCount());
        std::atomic<int> next{0};
        Jobs::ScheduleParallelFor(takers, 1, [&](int, int) {
            for (int begin = next.fetch_add(run, std::memory_order_relaxed); begin < count;
                 begin = next.fetch_add(run, std::memory_order_relaxed)) {
                work(begin, std::min(count, begin + run));
            }
        }).Complete();
    }
};

}  // namespace bm
