// Lending of navigation queries to agents.
#include "engine/nav/NavQueryPool.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace bm {

NavQueryPool::NavQueryPool(const NavMesh& mesh, int capacity, int maxNodesPerQuery)
    : mesh_(mesh), maxNodes_(maxNodesPerQuery), slots_(static_cast<size_t>(std::max(0, capacity))) {
    free_.reserve(slots_.size());
    // Pushed from the highest down, since Acquire takes from the back: a capacity of 3 stores 2,
    // 1, 0 and lends slot 0 first.
    for (int i = Capacity() - 1; i >= 0; --i) free_.push_back(i);
}

// The slot leaves free_ only once its query is ready, so a failed creation returns -1 with the
// slot still free for a later try.
int NavQueryPool::Acquire() {
    if (free_.empty()) {
        if (!exhaustionLogged_) Log::Warning("[Nav] All {0} navigation queries are in use", Capacity());
        exhaustionLogged_ = true;
        return -1;
    }
    const int slot = free_.back();
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (!s.query) {
        s.query = std::make_unique<NavQuery>(mesh_, maxNodes_);
        if (!s.query->IsReady()) {
            Log::Error("[Nav] A navigation query with {0} nodes could not be made", maxNodes_);
            s.query.reset();
            return -1;
        }
        ++made_;
    }
    free_.pop_back();
    s.lent = true;
    ++inUse_;
    return slot;
}

// The lent test makes a second release harmless; without it the slot would enter free_ twice and
// two agents would share one query.
void NavQueryPool::Release(int slot) {
    if (slot < 0 || slot >= Capacity() || !slots_[static_cast<size_t>(slot)].lent) return;
    slots_[static_cast<size_t>(slot)].lent = false;
    free_.push_back(slot);
    --inUse_;
    exhaustionLogged_ = false;
}

// The query survives its release, so a pointer kept past Release may point to one lent to somebody
// else.
NavQuery* NavQueryPool::Get(int slot) {
    if (slot < 0 || slot >= Capacity() || !slots_[static_cast<size_t>(slot)].lent) return nullptr;
    return slots_[static_cast<size_t>(slot)].query.get();
}

}  // namespace bm
