// The cancelling side of cooperative cancellation: every token taken from a source sees its
// cancellation. Thread-safe.
#pragma once

#include "engine/core/CancellationToken.h"

#include <atomic>
#include <memory>

namespace bm {

class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<std::atomic<bool>>(false)) {}

    CancellationToken Token() const { return CancellationToken(state_); }
    void Cancel() { state_->store(true, std::memory_order_release); }
    bool IsCancelled() const { return state_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> state_;
};

}  // namespace bm
