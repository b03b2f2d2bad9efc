// Posting to and draining the main-thread queue.
#include "engine/core/MainQueue.h"

#include "engine/core/Log.h"

#include <cmath>
#include <exception>

namespace bm {
namespace detail {

// Holds posted continuations until Drain runs them on the thread that calls it. Drain moves ready
// and due items out under the lock and runs them after releasing it, so a continuation may post
// again; that work waits for a later drain.
void MainQueue::Post(std::function<void()> continuation, CancellationToken token) {
    std::lock_guard lock(mutex_);
    ready_.push_back({std::move(continuation), std::move(token)});
}

// The sequence number keeps keys unique and ties in posting order: two items due at 5.0 become
// (5.0, 0) and (5.0, 1).
void MainQueue::PostAt(double dueTime, std::function<void()> continuation, CancellationToken token) {
    std::lock_guard lock(mutex_);
    delayed_.emplace(std::make_pair(dueTime, nextSequence_++),
                     Item{std::move(continuation), std::move(token)});
}

size_t MainQueue::Drain(double now) {
    std::vector<Item> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(ready_);
        // Visits entries that are not yet due as well, so cancelled ones are dropped early.
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->first.first <= now) {
                batch.push_back(std::move(it->second));
                it = delayed_.erase(it);
            } else if (it->second.token.IsCancelled()) {
                it = delayed_.erase(it);  // would never run; don't hold it until its time
            } else {
                ++it;
            }
        }
    }
    size_t ran = 0;
    for (Item& item : batch) {
        // Checked again here because an earlier item in this batch may have cancelled this one.
        if (item.token.IsCancelled() || !item.continuation) continue;
        ++ran;
        try {
            item.continuation();
        } catch (const std::exception& e) {
            Log::Error("[Tasks] A continuation threw: {0}", e.what());
        } catch (...) {
            Log::Error("[Tasks] A continuation threw an unknown exception");
        }
    }
    return ran;
}

size_t MainQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size() + delayed_.size();
}

}  // namespace detail

}  // namespace bm
