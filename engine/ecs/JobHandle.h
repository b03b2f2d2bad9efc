// Work on the worker pool (oneTBB). A JobHandle lets the scheduler wait for a job; systems
// complete their jobs before they return unless they keep the handle on purpose. Handles belong
// to the main thread: schedule, complete and drop them there.
#pragma once

#include <functional>
#include <memory>

namespace bm {

class JobHandle {
public:
    JobHandle() = default;

    // Waits for the job and everything it was combined with; a default handle is already complete.
    void Complete() const;
    bool IsCompleted() const;
    bool IsValid() const { return state_ != nullptr; }

    static JobHandle Combine(const JobHandle& a, const JobHandle& b);
    friend bool operator==(const JobHandle& a, const JobHandle& b) { return a.state_ == b.state_; }

    struct State;

private:
    explicit JobHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
    friend class Jobs;
};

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
