// Handle on background work started with Tasks::RunAsync, and the state the work and its
// continuation share.
#pragma once

#include "engine/core/CancellationToken.h"
#include "engine/core/Log.h"
#include "engine/core/MainQueue.h"
#include "engine/core/TaskResult.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace bm {

class Tasks;

namespace detail {

template <typename T>
class TaskState {
public:
    TaskState(std::weak_ptr<MainQueue> queue, CancellationToken token)
        : queue_(std::move(queue)), token_(std::move(token)) {}

    const CancellationToken& Token() const { return token_; }

    bool IsDone() const {
        std::lock_guard lock(mutex_);
        return result_.has_value();
    }

    void Complete(TaskResult<T> result, const std::shared_ptr<TaskState>& self) {
        std::lock_guard lock(mutex_);
        result_.emplace(std::move(result));
        if (continuation_) PostLocked(self);
    }

    // False when a continuation was already attached.
    bool SetContinuation(std::function<void(TaskResult<T>&)> continuation,
                         const std::shared_ptr<TaskState>& self) {
        std::lock_guard lock(mutex_);
        if (continuation_) return false;
        continuation_ = std::move(continuation);
        if (result_) PostLocked(self);
        return true;
    }

private:
    void PostLocked(const std::shared_ptr<TaskState>& self) {
        if (auto queue = queue_.lock()) {
            queue->Post([self] { self->continuation_(*self->result_); }, token_);
        }
    }

    mutable std::mutex mutex_;
    std::weak_ptr<MainQueue> queue_;
    CancellationToken token_;
    std::optional<TaskResult<T>> result_;
    std::function<void(TaskResult<T>&)> continuation_;
};

}  // namespace detail

// Handle on background work started with Tasks::RunAsync.
template <typename T>
class Task {
public:
    Task() = default;

    bool IsValid() const { return state_ != nullptr; }
    bool IsDone() const { return state_ && state_->IsDone(); }

    // Runs `continuation` on the main thread at the first drain after the work has finished,
    // unless the task's token is cancelled by then. One continuation per task.
    void Then(std::function<void(TaskResult<T>&)> continuation);

private:
    friend class Tasks;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <typename T>
void Task<T>::Then(std::function<void(TaskResult<T>&)> continuation) {
    if (!state_ || !continuation) return;
    if (!state_->SetContinuation(std::move(continuation), state_)) {
        Log::Error("[Tasks] A task's continuation was attached twice; the second one is ignored");
    }
}

}  // namespace bm
