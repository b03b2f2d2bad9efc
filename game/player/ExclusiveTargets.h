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
        if (++round_ == 0) {
            std::fill(claimedIn_.begin(), claimedIn_.end(), 0u);
            round_ = 1;
        }
        exclusive_ = true;
    }
    // Claims the entity for one item; a null entity is never written, so it claims nothing.
    void Claim(const bm::Entity entity) {
        if (entity.IsNull() || entity.Index < 0) return;
        const size_t index = size_t(entity.Index);
        if (index >= claimedIn_.size()) claimedIn_.resize(index + 1, 0u);
        if (claimedIn_[index] == round_) exclusive_ = false;
        claimedIn_[index] = round_;
    }
    // No entity was claimed twice since Begin.
    bool Exclusive() const { return exclusive_; }

private:
    std::vector<uint32_t> claimedIn_;  // by entity index: the pass that last claimed it
    uint32_t round_ = 0;
    bool exclusive_ = true;
};

}  // namespace game
