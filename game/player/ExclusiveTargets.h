// Tells whether the entities a pass writes through lookups are each claimed by one item only, so
// the items can run on the workers in any order and still end as they would one after another.
#pragma once

#include "engine/ecs/Entity.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace game {

class ExclusiveTargets {
public:
    enum class Verdict : uint8_t { Exclusive, Shared, Unknown };

    // Forgets every claim of the previous pass.
    void Begin() {
        if (++round_ == kReused) {
            for (size_t i = 0; i < slotCount_; ++i) slots_[i].store(0, std::memory_order_relaxed);
            round_ = 1;
        }
        exclusive_ = true;
        reused_.clear();
        shared_.store(false, std::memory_order_relaxed);
        unknown_.store(false, std::memory_order_relaxed);
        if (needed_.load(std::memory_order_relaxed) > slotCount_) Grow(needed_.load(std::memory_order_relaxed));
    }
    // Claims the entity for one item; a null entity is never written, so it claims nothing.
    // A handle whose index a newer entity took over names nothing any more (lookups check the
    // version), so handles of one index but different versions never share a target: players
    // still pointing at a despawned character while another's character reuses its index run
    // on the workers all the same.
    void Claim(const bm::Entity entity) {
        if (entity.IsNull() || entity.Index < 0) return;
        const size_t index = size_t(entity.Index);
        if (index >= slotCount_) Grow(index + 1);
        std::atomic<uint64_t>& slot = slots_[index];
        const uint64_t value = slot.load(std::memory_order_relaxed);
        const uint32_t round = uint32_t(value >> 32);
        if ((round & ~kReused) != round_) {
            slot.store(Pack(round_, entity.Version), std::memory_order_relaxed);
            return;
        }
        if ((round & kReused) == 0) {
            if (int32_t(uint32_t(value)) == entity.Version) {
                exclusive_ = false;
                return;
            }
            // Several versions at one index are rare: they are sorted out once, at the end.
            slot.store(value | (uint64_t(kReused) << 32), std::memory_order_relaxed);
            reused_.push_back(bm::Entity{entity.Index, int32_t(uint32_t(value))});
        }
        reused_.push_back(entity);
    }
    // No entity was claimed twice since Begin.
    bool Exclusive() {
        if (!exclusive_ || reused_.empty()) return exclusive_;
        std::sort(reused_.begin(), reused_.end());
        exclusive_ = std::adjacent_find(reused_.begin(), reused_.end()) == reused_.end();
        reused_.clear();
        return exclusive_;
    }

    // Claim for passes that claim on the workers, any number of them at once (never mixed with
    // Claim in one pass). Exact while each index is claimed with one version only; two versions at
    // one index, or an index the table has no room for yet, leave the pass Unknown, and the caller
    // then claims again one by one after a new Begin (which makes the room).
    void ClaimConcurrent(const bm::Entity entity) {
        if (entity.IsNull() || entity.Index < 0) return;
        const size_t index = size_t(entity.Index);
        if (index >= slotCount_) {
            size_t needed = needed_.load(std::memory_order_relaxed);
            while (needed < index + 1 && !needed_.compare_exchange_weak(needed, index + 1, std::memory_order_relaxed)) {
            }
            Flag(unknown_);
            return;
        }
        const uint64_t old = slots_[index].exchange(Pack(round_, entity.Version), std::memory_order_relaxed);
        if ((uint32_t(old >> 32) & ~kReused) != round_) return;
        Flag(int32_t(uint32_t(old)) == entity.Version ? shared_ : unknown_);
    }
    // What the concurrent claims since Begin tell; Shared as soon as one entity was claimed twice.
    Verdict ConcurrentVerdict() const {
        if (shared_.load(std::memory_order_relaxed)) return Verdict::Shared;
        return unknown_.load(std::memory_order_relaxed) ? Verdict::Unknown : Verdict::Exclusive;
    }

private:
    // The top bit of a slot's round: the index was claimed with more than one version in that pass
    // (those claims are all in reused_). Rounds count up to just below it.
    static constexpr uint32_t kReused = 0x80000000u;

    // A slot: the pass that last claimed the index (with kReused) above the version it named.
    static uint64_t Pack(const uint32_t round, const int32_t version) { return (uint64_t(round) << 32) | uint32_t(version); }
    // Set once: workers that find the flag up leave its cache line alone.
    static void Flag(std::atomic<bool>& flag) {
        if (!flag.load(std::memory_order_relaxed)) flag.store(true, std::memory_order_relaxed);
    }
    void Grow(const size_t count) {
        const size_t capacity = std::max(count, slotCount_ * 2);
        auto grown = std::make_unique<std::atomic<uint64_t>[]>(capacity);
        for (size_t i = 0; i < capacity; ++i) {
            grown[i].store(i < slotCount_ ? slots_[i].load(std::memory_order_relaxed) : 0, std::memory_order_relaxed);
        }
        slots_ = std::move(grown);
        slotCount_ = capacity;
    }

    std::unique_ptr<std::atomic<uint64_t>[]> slots_;  // by entity index
    size_t slotCount_ = 0;
    std::vector<bm::Entity> reused_;
    uint32_t round_ = 0;
    bool exclusive_ = true;
    std::atomic<bool> shared_{false};
    std::atomic<bool> unknown_{false};
    std::atomic<size_t> needed_{0};  // the room concurrent claims asked for
};

}  // namespace game
