/*
 * Runs a batch of indexed items on idle-priority threads, helped by the thread that completes it.
 * Start publishes a shared Work under mutex_ and raises generation_, which wakes the pool; Release
 * does that later for held work. Participants claim indices in Work::Run, and Complete detaches
 * the batch, joins in, waits for the end and rethrows the first failure.
 */
#include "engine/ecs/BackgroundJob.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace bm {

namespace {

// The calling thread runs only on cores nothing else wants; where that policy is not offered,
// at the weakest nice value.
void TakeIdlePriority() {
#if defined(__linux__)
    sched_param param{};
    param.sched_priority = 0;
    if (sched_setscheduler(0, SCHED_IDLE, &param) == 0) return;
    // Saved before setpriority can overwrite errno, so the warning gives the reason the scheduling
    // policy was refused.
    const int error = errno;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19) != 0)
        Log::Warning("[Jobs] A background thread could not lower its priority: {0}", std::strerror(error));
#endif
}

}  // namespace

BackgroundJob::BackgroundJob(int threads) : threadCount_(threads > 0 ? threads : Jobs::WorkerCount()) {}

BackgroundJob::~BackgroundJob() {
    try {
        // Pending work, held or not, is finished before exit_ is set, because Loop leaves on exit_
        // without looking for work.
        Complete();
    } catch (const std::exception& e) {
        Log::Error("[Jobs] Background work failed with nobody left to tell: {0}", e.what());
    } catch (...) {
        Log::Error("[Jobs] Background work failed with nobody left to tell");
    }
    {
        const std::lock_guard lock(mutex_);
        exit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void BackgroundJob::Start(size_t count, std::function<void(size_t)> item, std::function<void()> last, bool held) {
    Complete();
    if (threads_.empty()) {
        threads_.reserve(static_cast<size_t>(threadCount_));
        // Each thread starts from the generation before this work's, however late it runs.
        for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this, seen = generation_] { Loop(seen); });
    }
    auto work = std::make_shared<Work>();
    work->item = std::move(item);
    work->last = std::move(last);
    work->count = count;
    // With no items nobody reaches the final-item branch of Run, so last() runs here and its
    // exception is kept for Complete.
    if (count == 0) {
        try {
            if (work->last) work->last();
        } catch (...) {
            work->Fail();
        }
        work->finished.store(true, std::memory_order_release);
    }
    {
        const std::lock_guard lock(mutex_);
        work_ = work;
        held_ = held;
        if (!held) ++generation_;
    }
    if (count > 0 && !held) wake_.notify_all();
}

void BackgroundJob::Release() {
    {
        const std::lock_guard lock(mutex_);
        if (!work_ || !held_) return;
        held_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

void BackgroundJob::Complete() {
    std::shared_ptr<Work> work;
    {
        const std::lock_guard lock(mutex_);
        work.swap(work_);
    }
    if (!work) return;
    work->Run();
    std::exception_ptr failure;
    {
        std::unique_lock lock(work->mutex);
        work->done.wait(lock, [&] { return work->finished.load(std::memory_order_acquire); });
        failure = work->failure;
    }
    if (failure) std::rethrow_exception(failure);
}

void BackgroundJob::Loop(uint64_t seen) {
    TakeIdlePriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return exit_ || (!held_ && generation_ != seen); });
        if (exit_) return;
        seen = generation_;
        const std::shared_ptr<Work> work = work_;
        // Complete may have taken work_ before this thread woke; seen is already updated, so the
        // thread waits for the next generation.
        if (!work) continue;
        lock.unlock();
        work->Run();
        lock.lock();
    }
}

void BackgroundJob::Work::Run() {
    for (;;) {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        try {
            item(i);
        } catch (...) {
            Fail();
        }
        // A failed item counts too, so the total is always reached. With count 3 the fetch_adds
        // return 0, 1 and 2, and only the thread that got 2 goes on to last().
        if (completed.fetch_add(1, std::memory_order_acq_rel) + 1 != count) continue;
        try {
            if (last) last();
        } catch (...) {
            Fail();
        }
        {
            // Storing under the mutex keeps the flag from changing between the waiter's check and
            // its sleep, which would lose the notification.
            const std::lock_guard lock(mutex);
            finished.store(true, std::memory_order_release);
        }
        done.notify_all();
    }
}

void BackgroundJob::Work::Fail() {
    const std::lock_guard lock(mutex);
    if (!failure) failure = std::current_exception();
}

}  // namespace bm
