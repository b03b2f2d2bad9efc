// Tells whether the entities a pass writes through lookups are each claimed by one item only, so
// the items can run on the workers in any order and still end as they would one after another.
#pragma once

#include "engine/ecs/Entity.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace game {

class ExclusiveTargets {
public:
    // Forgets every claim of the previous pass.
    void Begin() {
        if (++round_ == kReused) {
            std::fill(slots_.begin(), slots_.end(), Slot{});
            round_ = 1;
        }
        exclusive_ = true;
        reused_.clear();
    }
    // Claims the entity for one item; a null entity is never written, so it claims nothing.
    // A handle whose index a newer entity took over names nothing any more (lookups check the
    // version), so handles of one index but different versions never share a target: players
    // still pointing at a despawned character while another's character reuses its index run
    // on the workers all the same.
    void Claim(const bm::Entity entity) {
        if (entity.IsNull() || entity.Index < 0) return;
        const size_t index = size_t(entity.Index);
        if (index >= slots_.size()) slots_.resize(index + 1);
        Slot& slot = slots_[index];
        if ((slot.Round & ~kReused) != round_) {
            slot = Slot{round_, entity.Version};
            return;
        }
        if ((slot.Round & kReused) == 0) {
            if (slot.Version == entity.Version) {
                exclusive_ = false;
                return;
            }
            // Several versions at one index are rare: they are sorted out once, at the end.
            slot.Round |= kReused;
            reused_.push_back(bm::Entity{entity.Index, slot.Version});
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

private:
    // The top bit of a slot's round: the index was claimed with more than one version in that pass
    // (those claims are all in reused_). Rounds count up to just below it.
    static constexpr uint32_t kReused = 0x80000000u;
    struct Slot {
        uint32_t Round = 0;  // the pass that last claimed the index, with kReused
        int32_t Version = 0;
    };
    std::vector<Slot> slots_;  // by entity index
    std::vector<bm::Entity> reused_;
    uint32_t round_ = 0;
    bool exclusive_ = true;
};

}  // namespace game
