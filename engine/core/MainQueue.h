// The queue behind Tasks: continuations ready now and delayed ones by due time, drained on the
// main thread.
#pragma once

#include "engine/core/CancellationToken.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace bm {

namespace detail {

// The queue itself, shared with task handles so a late completion never touches a dead Tasks.
class MainQueue {
public:
    void Post(std::function<void()> continuation, CancellationToken token);
    void PostAt(double dueTime, std::function<void()> continuation, CancellationToken token);
    size_t Drain(double now);
    size_t PendingCount() const;

private:
    struct Item {
        std::function<void()> continuation;
        CancellationToken token;
    };
    mutable std::mutex mutex_;
    uint64_t nextSequence_ = 0;
    std::vector<Item> ready_;
    std::map<std::pair<double, uint64_t>, Item> delayed_;  // (due time, posting sequence)
};

}  // namespace detail

}  // namespace bm
