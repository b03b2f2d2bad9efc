// The set of ticks at which some input command buffer holds input that differs from the tick
// before it. The compare systems fill it; prediction reads it. Safe to add to from worker threads.
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/net/NetworkTick.h"

#include <mutex>
#include <unordered_set>
#include <vector>

namespace bm {

class UniqueInputTicks {
public:
    void Add(NetworkTick tick) {
        std::lock_guard lock(mutex_);
        ticks_.insert(tick.SerializedData());
    }
    bool Contains(NetworkTick tick) const {
        std::lock_guard lock(mutex_);
        return ticks_.count(tick.SerializedData()) != 0;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return ticks_.size();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        ticks_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<uint32_t> ticks_;
};

// Singleton of client and server worlds; the set belongs to the world's network stream.
struct UniqueInputTickMap {
    UniqueInputTicks* Value = nullptr;
};
BM_COMPONENT(UniqueInputTickMap, BM_FIELD(Value, ::bm::DontReplicate()));

}  // namespace bm
