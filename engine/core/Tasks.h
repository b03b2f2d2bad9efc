// The main-thread task queue: continuations, engine-time delays and background work on the small
// I/O pool all resume here, and run only when the frame calls Drain() (step 3 of the frame).
#pragma once

#include "engine/core/CancellationToken.h"
#include "engine/core/Clock.h"
#include "engine/core/MainQueue.h"
#include "engine/core/Task.h"
#include "engine/core/TaskResult.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace bm {

class Tasks {
public:
    static constexpr size_t kDefaultIoThreads = 4;

    explicit Tasks(const Clock& clock = Clock::Default(), size_t ioThreads = kDefaultIoThreads);
    ~Tasks();
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;

    // The process-wide queue on the default engine clock.
    static Tasks& Default();

    // Thread-safe. Runs at the next Drain, after what was posted before it.
    void Post(std::function<void()> continuation, CancellationToken token = {});

    // Thread-safe. Runs at the first Drain at which engine time has reached now + milliseconds.
    void Delay(double milliseconds, std::function<void()> continuation, CancellationToken token = {});

    // Runs `work` on the I/O pool. A token cancelled before the work starts skips it; a token
    // cancelled before the continuation's drain skips the continuation.
    template <typename F>
    auto RunAsync(F work, CancellationToken token = {}) -> Task<std::invoke_result_t<F&>>;

    // Main thread only. Runs, in posting order, the continuations posted before this call, then
    // the delays that are due, earliest first (ties in posting order). Anything posted while
    // draining waits for the next drain. A continuation that throws is logged and the rest run.
    // Returns how many continuations ran.
    size_t Drain();

    // Posted or delayed continuations not yet run (cancelled ones included until dropped).
    size_t PendingCount() const { return queue_->PendingCount(); }

private:
    void SubmitIo(std::function<void()> job);
    void IoWorker();

    const Clock& clock_;
    std::shared_ptr<detail::MainQueue> queue_;

    size_t ioThreadCount_;
    std::mutex ioMutex_;
    std::condition_variable ioWake_;
    std::deque<std::function<void()>> ioJobs_;
    std::vector<std::thread> ioThreads_;  // grown on demand up to ioThreadCount_
    size_t busyIoThreads_ = 0;
    bool ioStopping_ = false;
};

template <typename F>
auto Tasks::RunAsync(F work, CancellationToken token) -> Task<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<T>>(queue_, std::move(token));
    SubmitIo([state, work = std::move(work)]() mutable {
        if (state->Token().IsCancelled()) {
            state->Complete(TaskResult<T>::FromError(std::make_exception_ptr(TaskCancelled())), state);
            return;
        }
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                state->Complete(TaskResult<T>::FromValue(), state);
            } else {
                state->Complete(TaskResult<T>::FromValue(work()), state);
            }
        } catch (...) {
            state->Complete(TaskResult<T>::FromError(std::current_exception()), state);
        }
    });
    return Task<T>(std::move(state));
}

}  // namespace bm
