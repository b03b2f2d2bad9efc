// Claims of objects by address (animators that entities may share) made from the workers: in one
// pass exactly one claim of each address succeeds, whatever order the threads run in.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace game {

class ExclusiveObjects {
public:
    // Starts a pass of at most `claims` claims, forgetting the last one.
    void Begin(const size_t claims) {
        // Kept at most half full, so that a probe soon meets an empty slot.
        const size_t capacity = std::bit_ceil(std::max<size_t>(claims * 2, 16));
        if (capacity > capacity_) {
            slots_ = std::make_unique<std::atomic<const void*>[]>(capacity);
            capacity_ = capacity;
        }
        used_ = capacity;
        for (size_t i = 0; i < used_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
        shift_ = 64 - std::countr_zero(used_);
        repeated_.store(false, std::memory_order_relaxed);
    }
    // True for the first claim of `object` in this pass, false for every later one (and for null).
    // Safe from any number of threads at once.
    bool Claim(const void* object) {
        if (object == nullptr) return false;
        const size_t mask = used_ - 1;
        size_t at = size_t((uint64_t(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull) >> shift_);
        for (;;) {
            const void* seen = slots_[at].load(std::memory_order_relaxed);
            if (seen == nullptr && slots_[at].compare_exchange_strong(seen, object, std::memory_order_relaxed)) return true;
            if (seen == object) {
                if (!repeated_.load(std::memory_order_relaxed)) repeated_.store(true, std::memory_order_relaxed);
                return false;
            }
            at = (at + 1) & mask;
        }
    }
    // Some object was claimed more than once since Begin.
    bool AnyRepeated() const { return repeated_.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<std::atomic<const void*>[]> slots_;
    size_t capacity_ = 0;
    size_t used_ = 0;  // this pass's share of the table, a power of two
    int shift_ = 64;
    std::atomic<bool> repeated_{false};
};

}  // namespace game
