// Child lists from parent links, kept up to date from what changed. Every list holds its
// parent's children in the order the Parent query visits them. A chunk is read again only when
// its Parent column was written or its entities moved (a structural change stamps the chunk),
// or when another chunk took its place; links into unchanged chunks keep their recorded place.
// The structural changes (orphans losing Parent, parents gaining or losing Child) are made in
// the same order as if every list were rebuilt from scratch, so the chunks end up the same.
#include "engine/ecs/ParentSystem.h"

#include "engine/ecs/BufferLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

#include <algorithm>
#include <vector>

namespace bm {

namespace {

uint64_t PlaceKey(uint32_t match, uint32_t chunk, uint32_t index) {
    return (uint64_t(match) << 40) | (uint64_t(chunk) << 16) | uint64_t(index);
}

bool Newer(uint32_t version, uint32_t since) { return int32_t(version - since) > 0; }

}  // namespace

void ParentSystem::OnCreate() {
    const QueryOptions all = QueryOptions::IncludePrefab | QueryOptions::IncludeDisabledEntities;
    withParent_ = GetEntityQuery(QueryDesc().WithAll<Parent>().WithOptions(all));
    withChildren_ = GetEntityQuery(QueryDesc().WithAll<Child>().WithOptions(all));
}

void ParentSystem::Grow(int32_t index) {
    const size_t need = size_t(index) + 1;
    if (links_.size() >= need) return;
    const size_t size = std::max(need, links_.size() * 2);
    links_.resize(size);
    parentHandle_.resize(size);
    childrenOf_.resize(size);
    affectedAt_.resize(size, 0);
}

bool ParentSystem::HasChildren(Entity e) const {
    const size_t index = size_t(e.Index);
    return index < parentHandle_.size() && parentHandle_[index] == e && !childrenOf_[index].empty();
}

void ParentSystem::Affect(Entity parent) {
    Grow(parent.Index);
    if (affectedAt_[size_t(parent.Index)] == epoch_) return;
    affectedAt_[size_t(parent.Index)] = epoch_;
    affected_.push_back(parent);
}

void ParentSystem::RemoveFromList(int32_t parentIndex, int32_t childIndex) {
    std::vector<int32_t>& list = childrenOf_[size_t(parentIndex)];
    const auto it = std::find(list.begin(), list.end(), childIndex);
    if (it != list.end()) list.erase(it);
}

void ParentSystem::Unlink(Entity child) {
    const size_t index = size_t(child.Index);
    if (index >= links_.size() || links_[index].Child != child || links_[index].Parent.IsNull()) return;
    const Entity parent = links_[index].Parent;
    links_[index].Parent = Entity();
    RemoveFromList(parent.Index, child.Index);
    Affect(parent);
}

void ParentSystem::Link(Entity child, Entity parent, uint64_t key) {
    Grow(std::max(child.Index, parent.Index));
    const size_t index = size_t(child.Index);
    if (links_[index].Child == child && links_[index].Parent == parent) {
        if (links_[index].Key != key) {
            links_[index].Key = key;
            Affect(parent);
        }
        return;
    }
    if (!links_[index].Parent.IsNull()) {
        // Linked before, to another parent or as an older entity of the same index.
        const Entity before = links_[index].Parent;
        links_[index].Parent = Entity();
        RemoveFromList(before.Index, child.Index);
        Affect(before);
    }
    links_[index].Child = child;
    links_[index].Parent = parent;
    links_[index].Key = key;
    const size_t p = size_t(parent.Index);
    if (parentHandle_[p] != parent) {
        // The index named another parent before; its list went with it (see the liveness pass).
        parentHandle_[p] = parent;
        childrenOf_[p].clear();
    }
    childrenOf_[p].push_back(child.Index);
    Affect(parent);
}

void ParentSystem::RefreshHolders() {
    detail::QueryData& holders = *withChildren_.Data();
    holders.Refresh();
    for (size_t m = 0; m < holders.Matches.size(); ++m) {
        const size_t id = size_t(holders.Matches[m].Arch->Id);
        if (id >= holderMatchOf_.size()) holderMatchOf_.resize(id + 1, -1);
        holderMatchOf_[id] = int32_t(m);
    }
}

uint64_t ParentSystem::ChildHolderKey(Entity e) {
    const EntityRecord* record = GetWorld().Record(e);
    if (!record) return ~uint64_t(0);
    const Chunk* chunk = record->Where;
    const size_t id = size_t(chunk->Owner->Id);
    const int32_t match = id < holderMatchOf_.size() ? holderMatchOf_[id] : -1;
    return match < 0 ? ~uint64_t(0) : PlaceKey(uint32_t(match), uint32_t(chunk->IndexInArchetype), uint32_t(record->IndexInChunk));
}

void ParentSystem::OnUpdate() {
    World& world = GetWorld();
    const uint32_t since = since_;
    since_ = world.GlobalSystemVersion();
    // The chunks are read on this thread: jobs still writing Parent components finish first.
    world.OutstandingJobs().Complete();
    ++epoch_;
    if (epoch_ == 0) {
        for (LinkRecord& link : links_) link.Scanned = 0;
        std::fill(affectedAt_.begin(), affectedAt_.end(), 0u);
        epoch_ = 1;
    }
    affected_.clear();
    pending_.clear();
    recheck_.clear();
    orphans_.clear();
    scan_.clear();

    // Which places of the Parent query hold news: a written Parent column, moved entities, or
    // another chunk than last time. The entities a changed place held may have left it.
    detail::QueryData& links = *withParent_.Data();
    links.Refresh();
    const TypeIndex parentType = TypeIndexOf<Parent>();
    seenLinks_.resize(links.Matches.size());
    for (size_t m = 0; m < links.Matches.size(); ++m) {
        const Archetype& archetype = *links.Matches[m].Arch;
        const int slot = archetype.SlotOf(parentType);
        std::vector<SeenChunk>& seen = seenLinks_[m];
        for (size_t k = 0; k < archetype.Chunks.size(); ++k) {
            Chunk* chunk = archetype.Chunks[k];
            const bool same = k < seen.size() && seen[k].Where == chunk && !Newer(chunk->ChangeVersions[size_t(slot)], since);
            if (same) continue;
            if (k < seen.size()) pending_.insert(pending_.end(), seen[k].Entities.begin(), seen[k].Entities.end());
            scan_.push_back(Scan{chunk, uint32_t(m), uint32_t(k)});
        }
        for (size_t k = archetype.Chunks.size(); k < seen.size(); ++k) {
            pending_.insert(pending_.end(), seen[k].Entities.begin(), seen[k].Entities.end());
        }
        seen.resize(archetype.Chunks.size());
    }

    // Parents that are gone take their links with them; their children are orphans. A parent
    // whose chunk changed shape may have lost its Child buffer to someone else. Every parent held
    // a Child buffer when the last update ended, so it stood in one of the holder chunks placed
    // then: only those that changed since, or gave their place to another chunk, are looked at.
    candidates_.clear();
    {
        detail::QueryData& holders = *withChildren_.Data();
        holders.Refresh();
        placedHolders_.resize(holders.Matches.size());
        for (size_t m = 0; m < holders.Matches.size(); ++m) {
            const Archetype& archetype = *holders.Matches[m].Arch;
            for (size_t k = 0; k < placedHolders_[m].size(); ++k) {
                const SeenChunk& placed = placedHolders_[m][k];
                const bool same = k < archetype.Chunks.size() && placed.Where == archetype.Chunks[k] &&
                                  !Newer(placed.Where->Listing.StampedVersion, since);
                if (!same) candidates_.insert(candidates_.end(), placed.Entities.begin(), placed.Entities.end());
            }
        }
    }
    for (const Entity parent : candidates_) {
        if (!HasChildren(parent)) continue;
        if (world.Exists(parent)) {
            if (!world.HasComponent<Child>(parent)) Affect(parent);
            continue;
        }
        const std::vector<int32_t> children = childrenOf_[size_t(parent.Index)];
        for (const int32_t c : children) {
            recheck_.push_back(links_[size_t(c)].Child);
            Unlink(links_[size_t(c)].Child);
        }
    }

    // Entities that left a changed place without arriving at another one lost their Parent.
    for (const Entity e : pending_) {
        if (!world.Exists(e) || !world.HasComponent<Parent>(e)) Unlink(e);
    }

    for (const Scan& s : scan_) {
        SeenChunk& seen = seenLinks_[s.Match][s.Index];
        seen.Where = s.Where;
        const int slot = s.Where->Owner->SlotOf(parentType);
        const Entity* entities = s.Where->Entities();
        const Parent* parentOf = reinterpret_cast<const Parent*>(s.Where->Column(slot));
        seen.Entities.assign(entities, entities + s.Where->Count);
        // Siblings mostly sit side by side: their parent is looked up once.
        Entity lastParent;
        bool lastExists = false;
        for (int i = 0; i < s.Where->Count; ++i) {
            const Entity e = entities[i];
            const Entity parent = parentOf[i].Value;
            const uint64_t key = PlaceKey(s.Match, s.Index, uint32_t(i));
            Grow(e.Index);
            links_[size_t(e.Index)].Scanned = epoch_;
            if (i == 0 || parent != lastParent) {
                lastParent = parent;
                lastExists = world.Exists(parent);
            }
            if (lastExists && parent != e) {
                Link(e, parent, key);
            } else {
                Unlink(e);
                orphans_.push_back(Keyed{key, e});
            }
        }
    }
    // Children of a gone parent in unchanged chunks still stand where they were recorded.
    for (const Entity e : recheck_) {
        if (world.Exists(e) && links_[size_t(e.Index)].Scanned != epoch_ && world.HasComponent<Parent>(e)) orphans_.push_back(Keyed{links_[size_t(e.Index)].Key, e});
    }

    // Holders of a Child buffer in a changed chunk: their lists are checked again (and dropped
    // when they have no children).
    detail::QueryData& holders = *withChildren_.Data();
    RefreshHolders();
    const TypeIndex childType = TypeIndexOf<Child>();
    seenHolders_.resize(holders.Matches.size());
    for (size_t m = 0; m < holders.Matches.size(); ++m) {
        const Archetype& archetype = *holders.Matches[m].Arch;
        const int slot = archetype.SlotOf(childType);
        std::vector<Chunk*>& seen = seenHolders_[m];
        seen.resize(archetype.Chunks.size(), nullptr);
        for (size_t k = 0; k < archetype.Chunks.size(); ++k) {
            Chunk* chunk = archetype.Chunks[k];
            if (seen[k] == chunk && !Newer(chunk->ChangeVersions[size_t(slot)], since)) continue;
            seen[k] = chunk;
            const Entity* entities = chunk->Entities();
            for (int i = 0; i < chunk->Count; ++i) Affect(entities[i]);
        }
    }

    // Everything below stamps with a version of its own, so that the chunks it moves count as
    // changed at the next update (their entities stand elsewhere in the queries then).
    world.BumpGlobalSystemVersion();

    toWrite_.clear();
    needBuffer_.clear();
    childless_.clear();
    for (const Entity parent : affected_) {
        if (!world.Exists(parent)) continue;
        if (HasChildren(parent)) {
            toWrite_.push_back(parent);
            if (!world.HasComponent<Child>(parent)) needBuffer_.push_back(parent);
        } else if (world.HasComponent<Child>(parent)) {
            childless_.push_back(Keyed{0, parent});
        }
    }

    std::sort(orphans_.begin(), orphans_.end(), [](const Keyed& a, const Keyed& b) { return a.Key < b.Key; });
    for (const Keyed& orphan : orphans_) world.RemoveComponent<Parent>(orphan.Value);
    std::sort(needBuffer_.begin(), needBuffer_.end(), [](Entity a, Entity b) { return a.Index < b.Index; });
    for (const Entity parent : needBuffer_) world.AddBuffer<Child>(parent);

    const BufferLookup<Child> readLists = GetBufferLookup<Child>(world, true);
    const BufferLookup<Child> writableLists = GetBufferLookup<Child>(world, false);
    const auto writeLists = [&](int begin, int end) {
        for (int p = begin; p < end; ++p) {
            const Entity parent = toWrite_[size_t(p)];
            std::vector<int32_t>& children = childrenOf_[size_t(parent.Index)];
            std::sort(children.begin(), children.end(), [this](int32_t a, int32_t b) { return links_[size_t(a)].Key < links_[size_t(b)].Key; });
            DynamicBuffer<Child> list = readLists[parent];
            bool same = list.Length() == int(children.size());
            for (size_t k = 0; same && k < children.size(); ++k) same = list[int(k)].Value == links_[size_t(children[k])].Child;
            if (same) continue;
            list = writableLists[parent];
            list.Clear();
            for (const int32_t c : children) list.Add(Child{links_[size_t(c)].Child});
        }
    };
    // A few lists (the usual update) cost less than handing them to the workers.
    if (toWrite_.size() < 256) {
        writeLists(0, int(toWrite_.size()));
    } else {
        Jobs::ScheduleParallelFor(int(toWrite_.size()), 16, writeLists).Complete();
    }

    RefreshHolders();
    for (Keyed& holder : childless_) holder.Key = ChildHolderKey(holder.Value);
    std::sort(childless_.begin(), childless_.end(), [](const Keyed& a, const Keyed& b) { return a.Key < b.Key; });
    for (const Keyed& holder : childless_) world.RemoveComponent<Child>(holder.Value);
    PlaceHolders(since);
}

void ParentSystem::PlaceHolders(uint32_t since) {
    // Holder chunks written or replaced since the update began are read again, as they stand now.
    const detail::QueryData& holders = *withChildren_.Data();
    placedHolders_.resize(holders.Matches.size());
    for (size_t m = 0; m < holders.Matches.size(); ++m) {
        const Archetype& archetype = *holders.Matches[m].Arch;
        std::vector<SeenChunk>& placed = placedHolders_[m];
        placed.resize(archetype.Chunks.size());
        for (size_t k = 0; k < archetype.Chunks.size(); ++k) {
            Chunk* chunk = archetype.Chunks[k];
            if (placed[k].Where == chunk && !Newer(chunk->Listing.StampedVersion, since)) continue;
            placed[k].Where = chunk;
            placed[k].Entities.assign(chunk->Entities(), chunk->Entities() + chunk->Count);
        }
    }
}

}  // namespace bm
