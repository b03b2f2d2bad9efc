// The worker pool behind JobHandle: each job is a oneTBB task group that its handle can wait on.
// A job with unfinished dependencies is not queued yet: the last dependency to finish queues it,
// so neither the scheduling thread nor a worker ever blocks on a dependency.
#include "engine/ecs/JobHandle.h"

#include "engine/ecs/Jobs.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace bm {

// Handles are main-thread objects: the last reference to a state is only ever dropped there,
// because destroying a task group from inside one of its own tasks would wait for itself.
// Workers reach states through raw pointers, which the waits below keep valid.
struct JobHandle::State {
    tbb::task_group Group;
    std::function<void()> Work;
    bool HasWork = false;
    std::atomic<bool> Done{false};
    // Dependencies not finished yet, plus one that Schedule holds until the job is wired up.
    std::atomic<int> Waiting{1};
    std::mutex Mutex;
    bool Finished = false;                // under Mutex
    std::vector<State*> Dependents;       // under Mutex: queued by this job's finish
    std::vector<std::shared_ptr<State>> DependsOn;  // kept until waited for, so Wait can follow them
    std::vector<std::shared_ptr<State>> Parts;      // a combined handle is complete with these
    std::exception_ptr Failure;

    ~State() { Wait(); }

    void Launch() {
        Group.run([this] {
            try {
                Work();
            } catch (...) {
                Failure = std::current_exception();
            }
            Finish();
        });
    }

    void Finish() {
        std::vector<State*> next;
        {
            std::lock_guard lock(Mutex);
            Finished = true;
            next.swap(Dependents);
        }
        Done.store(true, std::memory_order_release);
        for (State* d : next) d->Release();
    }

    void Release() {
        if (Waiting.fetch_sub(1, std::memory_order_acq_rel) == 1) Launch();
    }

    // Registers `dependent` to be released when this job finishes; false when it already has.
    bool AddDependent(State* dependent) {
        std::lock_guard lock(Mutex);
        if (Finished) return false;
        Dependents.push_back(dependent);
        return true;
    }

    // Every job this one waits for has run its finish (which queued this one) before the wait
    // on this one's group starts, so the group is never waited for before it has its task.
    void Wait() {
        for (const auto& part : Parts) part->Wait();
        for (const auto& dependency : DependsOn) dependency->Wait();
        DependsOn.clear();
        if (HasWork) Group.wait();
    }

    bool IsCompleted() const {
        for (const auto& part : Parts) {
            if (!part->IsCompleted()) return false;
        }
        return !HasWork || Done.load(std::memory_order_acquire);
    }

    // The jobs with work that a handle stands for (a combined handle stands for its parts).
    static void CollectJobs(const std::shared_ptr<State>& state, std::vector<std::shared_ptr<State>>& out) {
        if (!state) return;
        if (state->HasWork) out.push_back(state);
        for (const auto& part : state->Parts) CollectJobs(part, out);
    }
};

void JobHandle::Complete() const {
    if (!state_) return;
    state_->Wait();
    if (state_->Failure) {
        const std::exception_ptr failure = state_->Failure;
        state_->Failure = nullptr;
        std::rethrow_exception(failure);
    }
}

bool JobHandle::IsCompleted() const { return !state_ || state_->IsCompleted(); }

JobHandle JobHandle::Combine(const JobHandle& a, const JobHandle& b) {
    if (!a.state_) return b;
    if (!b.state_) return a;
    auto state = std::make_shared<State>();
    state->Parts = {a.state_, b.state_};
    return JobHandle(state);
}

JobHandle Jobs::Schedule(std::function<void()> work, JobHandle dependsOn) {
    auto state = std::make_shared<JobHandle::State>();
    state->Work = std::move(work);
    state->HasWork = true;
    std::vector<std::shared_ptr<JobHandle::State>> dependencies;
    JobHandle::State::CollectJobs(dependsOn.state_, dependencies);
    for (const auto& dependency : dependencies) {
        if (dependency->IsCompleted()) continue;
        state->Waiting.fetch_add(1, std::memory_order_relaxed);
        if (dependency->AddDependent(state.get())) {
            state->DependsOn.push_back(dependency);
        } else {
            state->Waiting.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    // Schedule's own hold: the job is queued here, or by its last dependency to finish.
    state->Release();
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
