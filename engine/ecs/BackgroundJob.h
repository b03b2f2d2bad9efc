// Work that runs on threads of the lowest scheduling priority, pinned where the process is: the
// kernel gives them a core only when nothing else of the machine wants it, so they fill the time
// the frame's own threads leave (its workers waiting for the main thread, the main thread waiting
// for the next frame) and step aside the moment one of those wakes up. Whoever completes the work
// joins in at normal priority. Start, Complete and destroy it on one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bm {

class BackgroundJob {
public:
    // threads: how many (0: one per worker of the pool).
    explicit BackgroundJob(int threads = 0);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Completes the work before, then starts item(i) for each i in [0, count), taken in rising
    // order, side by side; once all are done, last() runs once, on whichever thread did the final
    // item (or here, for no items).
    // held: the pool threads wait for Release (Complete still does it all).
    void Start(size_t count, std::function<void(size_t)> item, std::function<void()> last, bool held = false);
    // Lets the pool threads take the held work's items.
    void Release();
    // Takes items itself until none are left, then waits for the rest and for last(); rethrows
    // the first exception any of them threw. Nothing to do when no work is pending.
    void Complete();
    // Work was started and not completed yet (it may have finished running).
    bool Pending() const { return work_ != nullptr; }
    // Started work has finished running: Complete returns at once.
    bool Finished() const { return !work_ || work_->finished.load(std::memory_order_acquire); }

private:
    // One Start's work. Pool threads hold it while they take its items, so one that wakes late
    // finds every item taken and leaves: nothing of it is shared with the next one.
    struct Work {
        std::function<void(size_t)> item;
        std::function<void()> last;
        size_t count = 0;
        std::atomic<size_t> next{0};
        std::atomic<size_t> completed{0};
        std::atomic<bool> finished{false};
        std::mutex mutex;
        std::condition_variable done;
        std::exception_ptr failure;  // under mutex
        // Takes and runs items until none are left; the thread that completes the last one runs last().
        void Run();
        void Fail();
    };
    // A pool thread's life: each new generation's work, from the one after `seen`.
    void Loop(uint64_t seen);

    const int threadCount_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Work> work_;  // under mutex_ (the pool's view), read freely by the owner
    uint64_t generation_ = 0;     // under mutex_
    bool held_ = false;           // under mutex_: work_ waits for Release
    bool exit_ = false;           // under mutex_
};

}  // namespace bm
