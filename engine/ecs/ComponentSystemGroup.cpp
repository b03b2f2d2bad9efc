// Sorting a group's members from their declarations (first / normal / last, then before / after,
// ties by name) and running them, once or as the rate manager says.
#include "engine/ecs/ComponentSystemGroup.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <functional>

namespace bm {

namespace {

// Keeps a group's members in update order and runs them. Adding a member only sets dirty_, and the
// sort waits for the next call that needs the order, so many additions cost one sort. SortSystems
// splits the members into three buckets, orders each by its before/after edges, and has
// DescribeCycle name the culprits when no member is free to go next. OnUpdate makes one pass
// without a rate manager, or as many as the manager asks for.
int BucketOf(const SystemBase& s) {
    if (s.Declaration().First) return 0;
    if (s.Declaration().Last) return 2;
    return 1;
}

// Finds a cycle among the unplaced members by following "must run before" edges.
std::string DescribeCycle(const std::vector<SystemBase*>& members, const std::vector<std::vector<size_t>>& before,
                          const std::vector<bool>& placed) {
    const size_t n = members.size();
    std::vector<int> state(n, 0);  // 0 new, 1 on the path, 2 finished
    std::vector<size_t> path;
    std::string found;
    // Depth-first walk. It returns true once found holds a cycle, and that result unwinds the
    // callers at once.
    std::function<bool(size_t)> visit = [&](size_t i) {
        state[i] = 1;
        path.push_back(i);
        for (const size_t j : before[i]) {
            if (placed[j]) continue;
            if (state[j] == 1) {
                const auto start = std::find(path.begin(), path.end(), j);
                // The part of the path before j only leads to the loop and is left out: path A, B,
                // C with an edge from C to B gives "B -> C -> B".
                for (auto it = start; it != path.end(); ++it) found += members[*it]->Name() + " -> ";
                found += members[j]->Name();
                return true;
            }
            if (state[j] == 0 && visit(j)) return true;
        }
        path.pop_back();
        state[i] = 2;
        return false;
    };
    // One start may not be enough: a member that merely waits behind a cycle cannot reach it by
    // these edges.
    for (size_t i = 0; i < n; ++i) {
        if (!placed[i] && state[i] == 0 && visit(i)) break;
    }
    return found;
}

}  // namespace

// Keeps a bare pointer without owning it, so the system must stay alive while it is listed. Adding
// a listed member again changes nothing.
void ComponentSystemGroup::AddSystemToUpdateList(SystemBase& system) {
    if (std::find(systems_.begin(), systems_.end(), &system) != systems_.end()) return;
    system.parent_ = this;
    systems_.push_back(&system);
    dirty_ = true;
}

void ComponentSystemGroup::RemoveSystemFromUpdateList(SystemBase& system) {
    const auto it = std::find(systems_.begin(), systems_.end(), &system);
    if (it == systems_.end()) return;
    // Erasing keeps the others in their relative order, so a sorted list needs no new sort.
    systems_.erase(it);
    system.parent_ = nullptr;
}

const std::vector<SystemBase*>& ComponentSystemGroup::Systems() {
    if (dirty_) SortSystems();
    return systems_;
}

void ComponentSystemGroup::SortSystems() {
    dirty_ = false;
    sortError_.clear();
    std::vector<SystemBase*> sorted;
    // Edges are built only inside a bucket. A "first" member that asks to update after a normal
    // one still runs before it, and no warning is logged because that type is in the group.
    for (int bucket = 0; bucket < 3; ++bucket) {
        std::vector<SystemBase*> members;
        for (SystemBase* s : systems_) {
            if (BucketOf(*s) == bucket) members.push_back(s);
        }
        // Index order is now name order, which the lowest-index pick below relies on to break
        // ties.
        std::stable_sort(members.begin(), members.end(), [](SystemBase* a, SystemBase* b) { return a->Name() < b->Name(); });
        const size_t n = members.size();
        auto indexOf = [&](const SystemTypeInfo* type) -> size_t {
            for (size_t i = 0; i < n; ++i) {
                if (&members[i]->Type() == type) return i;
            }
            return n;
        };
        std::vector<std::vector<size_t>> before(n);  // before[i]: members that must run after i
        std::vector<int> incoming(n, 0);
        // If A declares before B and B declares after A, the edge is stored twice and counted
        // twice. Placing A takes both off again, so the counts still reach zero.
        auto constrain = [&](size_t first, size_t second) {
            before[first].push_back(second);
            ++incoming[second];
        };
        for (size_t i = 0; i < n; ++i) {
            const SystemDeclaration& d = members[i]->Declaration();
            for (const SystemTypeInfo* other : d.Before) {
                const size_t j = indexOf(other);
                if (j < n) {
                    constrain(i, j);
                } else if (!std::any_of(systems_.begin(), systems_.end(), [&](SystemBase* s) { return &s->Type() == other; })) {
                    Log::Warning("[ECS] {0} asks to update before {1}, which is not in {2}; ignored", members[i]->Name(), other->Name,
                                 Name());
                }
            }
            for (const SystemTypeInfo* other : d.After) {
                const size_t j = indexOf(other);
                if (j < n) {
                    constrain(j, i);
                } else if (!std::any_of(systems_.begin(), systems_.end(), [&](SystemBase* s) { return &s->Type() == other; })) {
                    Log::Warning("[ECS] {0} asks to update after {1}, which is not in {2}; ignored", members[i]->Name(), other->Name,
                                 Name());
                }
            }
        }
        std::vector<bool> placed(n, false);
        size_t placedCount = 0;
        while (placedCount < n) {
            size_t pick = n;
            // Scans from the start each time. With A, B, C where A must follow C, the order
            // becomes B, C, A.
            for (size_t i = 0; i < n; ++i) {
                if (!placed[i] && incoming[i] == 0) {
                    pick = i;
                    break;
                }
            }
            // Members are left but none is free, so there is a cycle. Those that only wait behind
            // it are appended in name order too, and the break ends this bucket only.
            if (pick == n) {
                const std::string cycle = DescribeCycle(members, before, placed);
                sortError_ = "update-order cycle in " + Name() + ": " + cycle;
                Log::Error("[ECS] Update-order cycle in {0}: {1}; those systems run in name order", Name(), cycle);
                for (size_t i = 0; i < n; ++i) {
                    if (!placed[i]) {
                        placed[i] = true;
                        sorted.push_back(members[i]);
                    }
                }
                break;
            }
            placed[pick] = true;
            ++placedCount;
            sorted.push_back(members[pick]);
            for (const size_t j : before[pick]) --incoming[j];
        }
    }
    systems_ = std::move(sorted);
}

void ComponentSystemGroup::UpdateAllSystems() {
    if (dirty_) SortSystems();
    // Members added while the group runs join from the next pass.
    const std::vector<SystemBase*> members = systems_;
    for (SystemBase* system : members) {
        // Checked before each member, so the rest are skipped once the world is no longer created.
        if (!GetWorld().IsCreated()) return;
        system->Update();
    }
}

void ComponentSystemGroup::OnUpdate() {
    if (dirty_) SortSystems();
    if (!rateManager_) {
        UpdateAllSystems();
        return;
    }
    // A rate manager that never says stop would hang the frame; this many passes is already a bug.
    constexpr int kMaxPasses = 10000;
    int passes = 0;
    // The manager is asked before every pass, so two passes take three calls, the last returning
    // false.
    while (rateManager_->ShouldGroupUpdate(*this)) {
        if (++passes > kMaxPasses) {
            Log::Error("[ECS] Rate manager of {0} asked for more than {1} passes in one update; stopped", Name(), kMaxPasses);
            break;
        }
        UpdateAllSystems();
        // Leaves before the manager is asked again about a world that is gone.
        if (!GetWorld().IsCreated()) return;
    }
}

}  // namespace bm
