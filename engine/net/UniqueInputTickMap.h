// The set of ticks at which some input command buffer holds input that differs from the tick
// before it. The compare systems fill it; prediction reads it. Safe to add to from worker threads.
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/net/NetworkTick.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace bm {

class UniqueInputTicks {
public:
    void Add(NetworkTick tick) {
        if (!tick.IsValid()) return;
        std::lock_guard lock(mutex_);
        // Refilled every update from the same few dozen ticks: a flat table keeps its storage,
        // where a node set would allocate and free every entry each time.
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        if (Place(slots_, tick.SerializedData())) ++count_;
    }
    // Add for each, under one lock: the compare jobs hand over what they found in one go.
    void AddAll(std::span<const NetworkTick> ticks) {
        std::lock_guard lock(mutex_);
        for (const NetworkTick tick : ticks) {
            if (!tick.IsValid()) continue;
            if ((count_ + 1) * 2 > slots_.size()) Grow();
            if (Place(slots_, tick.SerializedData())) ++count_;
        }
    }
    bool Contains(NetworkTick tick) const {
        if (!tick.IsValid()) return false;
        std::lock_guard lock(mutex_);
        if (slots_.empty()) return false;
        const uint32_t raw = tick.SerializedData();
        for (size_t i = Home(raw, slots_.size());; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == raw) return true;
            if (slots_[i] == 0) return false;
        }
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        if (count_ != 0) std::fill(slots_.begin(), slots_.end(), 0u);
        count_ = 0;
    }

private:
    // Open addressing over a power-of-two table; 0 (the invalid tick's raw value) marks a free slot.
    static size_t Home(uint32_t raw, size_t size) { return (raw * 0x9E3779B1u) & (size - 1); }
    static bool Place(std::vector<uint32_t>& slots, uint32_t raw) {
        for (size_t i = Home(raw, slots.size());; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == raw) return false;
            if (slots[i] == 0) {
                slots[i] = raw;
                return true;
            }
        }
    }
    void Grow() {
        std::vector<uint32_t> bigger(std::max<size_t>(64, slots_.size() * 2), 0u);
        for (const uint32_t raw : slots_)
            if (raw != 0) Place(bigger, raw);
        slots_.swap(bigger);
    }

    mutable std::mutex mutex_;
    std::vector<uint32_t> slots_;
    size_t count_ = 0;
};

// Singleton of client and server worlds; the set belongs to the world's network stream.
struct UniqueInputTickMap {
    UniqueInputTicks* Value = nullptr;
};
BM_COMPONENT(UniqueInputTickMap, BM_FIELD(Value, ::bm::DontReplicate()));

}  // namespace bm
