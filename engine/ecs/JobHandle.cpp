// The worker pool behind JobHandle: each job is a oneTBB task group that its handle can wait on.
#include "engine/ecs/JobHandle.h"

#include "engine/ecs/Jobs.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace bm {

struct JobHandle::State {
    tbb::task_group Group;
    std::atomic<bool> Done{false};
    std::vector<std::shared_ptr<State>> Parts;  // a combined handle waits on these
    bool Running = false;

    ~State() {
        if (Running) Group.wait();
    }
};

void JobHandle::Complete() const {
    if (!state_) return;
    for (const auto& part : state_->Parts) JobHandle(part).Complete();
    if (state_->Running && !state_->Done.load(std::memory_order_acquire)) state_->Group.wait();
}

bool JobHandle::IsCompleted() const {
    if (!state_) return true;
    for (const auto& part : state_->Parts) {
        if (!JobHandle(part).IsCompleted()) return false;
    }
    return !state_->Running || state_->Done.load(std::memory_order_acquire);
}

JobHandle JobHandle::Combine(const JobHandle& a, const JobHandle& b) {
    if (!a.state_) return b;
    if (!b.state_) return a;
    auto state = std::make_shared<State>();
    state->Parts = {a.state_, b.state_};
    return JobHandle(state);
}

JobHandle Jobs::Schedule(std::function<void()> work, JobHandle dependsOn) {
    // The dependency is waited for here, on the scheduling thread, never inside a task: a worker
    // blocked in a task on another job can pick up a job that waits for the first one, and both
    // would then wait for ever.
    dependsOn.Complete();
    auto state = std::make_shared<JobHandle::State>();
    state->Running = true;
    JobHandle::State* raw = state.get();
    raw->Group.run([raw, work = std::move(work)]() {
        work();
        raw->Done.store(true, std::memory_order_release);
    });
    return JobHandle(state);
}

JobHandle Jobs::ScheduleParallelFor(int count, int grain, std::function<void(int, int)> work, JobHandle dependsOn) {
    return Schedule(
        [count, grain, work = std::move(work)]() {
            if (count <= 0) return;
            tbb::parallel_for(tbb::blocked_range<int>(0, count, grain > 0 ? size_t(grain) : 1),
                              [&](const tbb::blocked_range<int>& r) { work(r.begin(), r.end()); });
        },
        std::move(dependsOn));
}

namespace {
std::mutex gControlMutex;
std::unique_ptr<tbb::global_control> gControl;
int gWorkers = 0;
}  // namespace

void Jobs::SetWorkerCount(int count) {
    std::lock_guard lock(gControlMutex);
    gControl.reset();
    gWorkers = count;
    if (count > 0) {
        gControl = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, size_t(count));
    }
}

int Jobs::WorkerCount() {
    std::lock_guard lock(gControlMutex);
    return gWorkers > 0 ? gWorkers : tbb::info::default_concurrency();
}

}  // namespace bm
