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

}  // namespace bm
