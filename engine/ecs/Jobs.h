// Scheduling work on the worker pool (oneTBB); each job is waited for through its JobHandle.
#pragma once

#include "engine/ecs/JobHandle.h"

#include <functional>

namespace bm {

class Jobs {
public:
    // One job on one worker, started once `dependsOn` has completed. Scheduling never waits: the
    // job is queued by the last of its dependencies to finish, so jobs scheduled after it that do
    // not depend on the same work start at once. An exception from the job is rethrown by Complete.
    static JobHandle Schedule(std::function<void()> work, JobHandle dependsOn = {});
    // work(begin, end) over [0, count) split across the workers in pieces of at least `grain`.
    static JobHandle ScheduleParallelFor(int count, int grain, std::function<void(int, int)> work, JobHandle dependsOn = {});
    // Limits the pool (0: one worker per hardware thread). Call before scheduling.
    static void SetWorkerCount(int count);
    static int WorkerCount();
};

}  // namespace bm
