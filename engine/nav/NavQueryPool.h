// A bounded set of navigation queries, one lent to each agent. Queries are made on first use and
// reused after release, so memory stays at the pool's capacity however many agents come and go.
#pragma once

#include "engine/nav/NavQuery.h"

#include <memory>
#include <vector>

namespace bm {

class NavQueryPool {
public:
    NavQueryPool(const NavMesh& mesh, int capacity, int maxNodesPerQuery);

    // A free slot, or -1 when every query is lent out (logged once per exhaustion).
    int Acquire();
    // Slots not lent out (or out of range) are ignored.
    void Release(int slot);
    // The query of a lent slot; nullptr for any other slot.
    NavQuery* Get(int slot);

    int Capacity() const { return static_cast<int>(slots_.size()); }
    int InUse() const { return inUse_; }
    // Queries made so far (each on its slot's first lending): at most the capacity.
    int Made() const { return made_; }

private:
    struct Slot {
        std::unique_ptr<NavQuery> query;
        bool lent = false;
    };

    const NavMesh& mesh_;
    const int maxNodes_;
    std::vector<Slot> slots_;
    std::vector<int> free_;  // a stack, so the most recently released (warm) query is lent next
    int inUse_ = 0;
    int made_ = 0;
    bool exhaustionLogged_ = false;
};

}  // namespace bm
