// The I/O pool behind Tasks and its hand-over to the main-thread queue.
#include "engine/core/Tasks.h"

#include "engine/core/MainQueue.h"

#include <cmath>

namespace bm {
// Runs submitted jobs on a small pool of threads started on demand, and passes continuations to a
// shared queue that Drain empties up to the clock's current time. ioMutex_ guards the job list,
// stop flag and busy count; the queue has its own lock.
Tasks::Tasks(const Clock& clock, size_t ioThreads)
    : clock_(clock),
      queue_(std::make_shared<detail::MainQueue>()),
      ioThreadCount_(ioThreads > 0 ? ioThreads : 1) {}

Tasks::~Tasks() {
    {
        std::lock_guard lock(ioMutex_);
        ioStopping_ = true;
        ioJobs_.clear();  // work not yet started is dropped; running work finishes first
    }
    ioWake_.notify_all();
    for (std::thread& t : ioThreads_) t.join();
}

Tasks& Tasks::Default() {
    static Tasks tasks(Clock::Default());
    return tasks;
}

void Tasks::Post(std::function<void()> continuation, CancellationToken token) {
    queue_->Post(std::move(continuation), std::move(token));
}

void Tasks::Delay(double milliseconds, std::function<void()> continuation, CancellationToken token) {
    // Milliseconds become seconds, so 250 is due 0.25 from now; zero, negative, NaN and infinite
    // delays are due at once.
    const double wait = std::isfinite(milliseconds) && milliseconds > 0.0 ? milliseconds / 1000.0 : 0.0;
    queue_->PostAt(clock_.Time() + wait, std::move(continuation), std::move(token));
}

size_t Tasks::Drain() {
    return queue_->Drain(clock_.Time());
}

void Tasks::SubmitIo(std::function<void()> job) {
    {
        std::lock_guard lock(ioMutex_);
        if (ioStopping_) return;
        ioJobs_.push_back(std::move(job));
        // Grows only when queued plus running jobs exceed the threads: two busy threads and one
        // queued job give 2 < 3, so a third starts if the limit allows.
        if (ioThreads_.size() < ioThreadCount_ && ioThreads_.size() < ioJobs_.size() + busyIoThreads_) {
            ioThreads_.emplace_back([this] { IoWorker(); });
        }
    }
    ioWake_.notify_one();
}

void Tasks::IoWorker() {
    std::unique_lock lock(ioMutex_);
    for (;;) {
        ioWake_.wait(lock, [this] { return ioStopping_ || !ioJobs_.empty(); });
        if (ioStopping_) return;
        std::function<void()> job = std::move(ioJobs_.front());
        ioJobs_.pop_front();
        ++busyIoThreads_;
        // Released while the job runs so that other threads can submit and take work.
        lock.unlock();
        job();  // never throws: RunAsync wraps the work
        lock.lock();
        --busyIoThreads_;
    }
}

}  // namespace bm
