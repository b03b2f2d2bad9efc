// Cooperative cancellation: a source cancels, every token copied from it sees the cancellation.
// A default token is never cancelled. Thread-safe.
#pragma once


#include <atomic>
#include <memory>

namespace bm {

class CancellationToken {
public:
    CancellationToken() = default;

    bool IsCancelled() const { return state_ && state_->load(std::memory_order_acquire); }
    bool CanBeCancelled() const { return state_ != nullptr; }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<std::atomic<bool>> state) : state_(std::move(state)) {}
    std::shared_ptr<std::atomic<bool>> state_;
};

}  // namespace bm
