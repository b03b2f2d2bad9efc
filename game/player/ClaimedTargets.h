// Which entities a pass writes through lookups, one claim per slot, kept from update to update:
// only slots whose target changed cost anything, so a pass whose players keep their cameras,
// weapons and characters knows at once whether any target is shared.
#pragma once

#include "engine/ecs/Entity.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace game {

class ClaimedTargets {
public:
    // Slots past `count` give up their claims; new ones claim nothing.
    void Resize(const size_t count) {
        for (size_t slot = count; slot < slots_.size(); ++slot) Release(slots_[slot]);
        slots_.resize(count, bm::Entity::Null);
    }
    size_t Size() const { return slots_.size(); }
    const bm::Entity& operator[](const size_t slot) const { return slots_[slot]; }

    // The slot claims `target` instead of what it claimed before. A null entity is never written,
    // so it claims nothing; handles of one index but different versions are different targets.
    void Set(const size_t slot, const bm::Entity target) {
        bm::Entity& claimed = slots_[slot];
        if (claimed == target) return;
        Release(claimed);
        Acquire(target);
        claimed = target;
    }

    // No entity is claimed by two slots.
    bool Exclusive() const { return shared_ == 0; }

private:
    static bool Names(const bm::Entity entity) { return !entity.IsNull() && entity.Index >= 0; }
    static uint64_t Key(const bm::Entity entity) {
        return (uint64_t(uint32_t(entity.Index)) << 32) | uint64_t(uint32_t(entity.Version));
    }
    void Acquire(const bm::Entity entity) {
        if (!Names(entity)) return;
        if (++counts_[Key(entity)] == 2) ++shared_;
    }
    void Release(const bm::Entity entity) {
        if (!Names(entity)) return;
        const auto found = counts_.find(Key(entity));
        if (found == counts_.end()) return;
        if (--found->second == 1) --shared_;
        if (found->second == 0) counts_.erase(found);
    }

    std::vector<bm::Entity> slots_;
    std::unordered_map<uint64_t, int> counts_;  // claims per entity
    int shared_ = 0;                             // entities with more than one claim
};

}  // namespace game
