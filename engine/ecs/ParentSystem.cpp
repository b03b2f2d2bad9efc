// Child lists from parent links, rebuilt each update in parent order. The links are gathered per
// chunk and the child lists compared per parent on the workers; every parent's list depends only
// on the links (in query order), so the result is the same however the work is split.
#include "engine/ecs/ParentSystem.h"

#include "engine/ecs/BufferLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

#include <utility>
#include <vector>

namespace bm {

void ParentSystem::OnCreate() {
    const QueryOptions all = QueryOptions::IncludePrefab | QueryOptions::IncludeDisabledEntities;
    withParent_ = GetEntityQuery(QueryDesc().WithAll<Parent>().WithOptions(all));
    withChildren_ = GetEntityQuery(QueryDesc().WithAll<Child>().WithOptions(all));
}

void ParentSystem::OnUpdate() {
    World& world = GetWorld();

    // The scratch lists keep their memory from update to update: large ones freed and taken again
    // every frame would cost more than the work.
    std::vector<ChunkLinks>& perChunk = perChunk_;
    perChunk.resize(size_t(withParent_.CalculateChunkCount()));
    for (ChunkLinks& chunk : perChunk) {
        chunk.links.clear();
        chunk.orphans.clear();
    }
    withParent_
        .ScheduleParallelChunks([&world, &perChunk](ChunkView& chunk) {
            ChunkLinks& out = perChunk[size_t(chunk.IndexInQuery())];
            const auto entities = chunk.Entities();
            const auto parents = chunk.GetComponents<Parent>();
            for (int i = 0; i < chunk.Count(); ++i) {
                if (!chunk.Passes(i)) continue;
                const Entity e = entities[size_t(i)];
                const Entity parent = parents[size_t(i)].Value;
                if (world.Exists(parent) && parent != e) {
                    out.links.emplace_back(parent, e);
                } else {
                    out.orphans.push_back(e);
                }
            }
        })
        .Complete();

    // Grouped by parent index, children in query order: a counting sort over the links, as a
    // stable sort by parent index would order them (a live index names one entity).
    size_t linkCount = 0;
    int32_t maxIndex = -1;
    for (const ChunkLinks& chunk : perChunk) {
        linkCount += chunk.links.size();
        for (const auto& link : chunk.links) maxIndex = std::max(maxIndex, link.first.Index);
    }
    std::vector<uint32_t>& start = start_;
    start.assign(size_t(maxIndex + 2), 0);
    for (const ChunkLinks& chunk : perChunk) {
        for (const auto& link : chunk.links) ++start[size_t(link.first.Index) + 1];
    }
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<Entity>& children = children_;
    children.resize(linkCount);
    std::vector<Entity>& parents = parents_;
    parents.clear();
    {
        std::vector<uint32_t>& next = next_;
        next.assign(start.begin(), start.end() - 1);
        std::vector<Entity>& parentAt = parentAt_;
        parentAt.resize(size_t(maxIndex + 1));
        for (const ChunkLinks& chunk : perChunk) {
            for (const auto& [parent, child] : chunk.links) {
                children[next[size_t(parent.Index)]++] = child;
                parentAt[size_t(parent.Index)] = parent;
            }
        }
        for (size_t index = 0; index + 1 < start.size(); ++index) {
            if (start[index + 1] > start[index]) parents.push_back(parentAt[index]);
        }
    }

    for (const ChunkLinks& chunk : perChunk) {
        for (const Entity e : chunk.orphans) world.RemoveComponent<Parent>(e);
    }
    for (const Entity parent : parents) {
        if (!world.HasBuffer<Child>(parent)) world.AddBuffer<Child>(parent);
    }

    const BufferLookup<Child> childLists = GetBufferLookup<Child>(world);
    Jobs::ScheduleParallelFor(int(parents.size()), 16, [&](int begin, int end) {
        for (int p = begin; p < end; ++p) {
            const Entity parent = parents[size_t(p)];
            const uint32_t first = start[size_t(parent.Index)];
            const uint32_t last = start[size_t(parent.Index) + 1];
            DynamicBuffer<Child> list = childLists[parent];
            bool same = list.Length() == int(last - first);
            for (uint32_t k = first; same && k < last; ++k) same = list[int(k - first)].Value == children[k];
            if (same) continue;
            list.Clear();
            for (uint32_t k = first; k < last; ++k) list.Add(Child{children[k]});
        }
    }).Complete();

    // An entity is a parent when some link's parent index is its own (both are alive).
    std::vector<std::vector<Entity>>& childless = childless_;
    childless.resize(size_t(withChildren_.CalculateChunkCount()));
    for (auto& chunk : childless) chunk.clear();
    withChildren_
        .ScheduleParallelChunks([&](ChunkView& chunk) {
            const auto entities = chunk.Entities();
            for (int i = 0; i < chunk.Count(); ++i) {
                if (!chunk.Passes(i)) continue;
                const int32_t index = entities[size_t(i)].Index;
                const bool isParent = index <= maxIndex && start[size_t(index) + 1] > start[size_t(index)];
                if (!isParent) childless[size_t(chunk.IndexInQuery())].push_back(entities[size_t(i)]);
            }
        })
        .Complete();
    for (const auto& chunk : childless) {
        for (const Entity e : chunk) world.RemoveComponent<Child>(e);
    }
}

}  // namespace bm
