// Child lists from parent links, and world matrices from roots down through their children.
#include "engine/ecs/TransformSystems.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace bm {

namespace {
// Turns Parent links into Child buffers, then carries world matrices from the roots down those
// buffers. The child lists must be rebuilt first, because the matrix pass finds descendants only
// through them. Roots are computed in parallel chunk jobs, and their descendants afterwards by
// recursion on the calling thread. This limit ends the recursion if the links form a loop.
constexpr int kMaxDepth = 64;
}

void ParentSystem::OnCreate() {
    const QueryOptions all = QueryOptions::IncludePrefab | QueryOptions::IncludeDisabledEntities;
    withParent_ = GetEntityQuery(QueryDesc().WithAll<Parent>().WithOptions(all));
    withChildren_ = GetEntityQuery(QueryDesc().WithAll<Child>().WithOptions(all));
}

// Gathers the links first and changes components only after the iteration, since adding or
// removing one moves an entity to another archetype.
void ParentSystem::OnUpdate() {
    World& world = GetWorld();
    std::vector<std::pair<Entity, Entity>> links;  // (parent, child)
    std::vector<Entity> orphans;
    withParent_.ForEach([&](Entity e, const Parent& parent) {
        // An entity that names itself as parent loses its link, just like one whose parent is
        // gone.
        if (world.Exists(parent.Value) && parent.Value != e) {
            links.emplace_back(parent.Value, e);
        } else {
            orphans.push_back(e);
        }
    });
    for (const Entity e : orphans) world.RemoveComponent<Parent>(e);
    // Brings each parent's children together, and being stable keeps them in query order: (7,a),
    // (3,b), (7,c) becomes (3,b), (7,a), (7,c), so parent 7 lists a, then c.
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first.Index < b.first.Index; });

    std::vector<Entity> parents;
    for (size_t i = 0; i < links.size();) {
        const Entity parent = links[i].first;
        size_t end = i;
        while (end < links.size() && links[end].first == parent) ++end;
        parents.push_back(parent);
        if (!world.HasBuffer<Child>(parent)) world.AddBuffer<Child>(parent);
        DynamicBuffer<Child> children = world.GetBuffer<Child>(parent);
        // Order counts as well as content: a stored list c, a is rewritten when the links give a,
        // c, while an identical list is left untouched.
        bool same = children.Length() == int(end - i);
        for (size_t k = i; same && k < end; ++k) same = children[int(k - i)].Value == links[k].second;
        if (!same) {
            children.Clear();
            for (size_t k = i; k < end; ++k) children.Add(Child{links[k].second});
        }
        i = end;
    }
    // The binary search below needs the full Entity order, whereas the links were sorted by index
    // alone.
    std::sort(parents.begin(), parents.end());
    std::vector<Entity> childless;
    withChildren_.ForEach([&](Entity e) {
        if (!std::binary_search(parents.begin(), parents.end(), e)) childless.push_back(e);
    });
    for (const Entity e : childless) world.RemoveComponent<Child>(e);
}

void LocalToWorldSystem::OnCreate() {
    roots_ = GetEntityQuery(QueryDesc()
                                .WithAll<LocalTransform>()
                                .WithAllRW<LocalToWorld>()
                                .WithNone<Parent>()
                                .WithOptions(QueryOptions::FilterWriteGroup));
    // Has no write-group filter, so a root whose LocalToWorld is written elsewhere still passes it
    // on to its children.
    rootsWithChildren_ = GetEntityQuery(QueryDesc().WithAll<LocalToWorld, Child>().WithNone<Parent>());
}

// The answer depends only on the archetype's component types, so it is worked out once per
// archetype and cached by address.
bool LocalToWorldSystem::IsOverridden(const Archetype& archetype) {
    const auto it = overridden_.find(&archetype);
    if (it != overridden_.end()) return it->second;
    const TypeIndex ltw = TypeIndexOf<LocalToWorld>();
    bool result = false;
    for (const TypeInfo* info : archetype.Infos) {
        if (info->WriteGroupOf && info->WriteGroupOf() == ltw) result = true;
    }
    overridden_.emplace(&archetype, result);
    return result;
}

// Writes each child's matrix and recurses with the one its own children should follow. The two
// differ when there is a PostTransformMatrix: under a parent at x 10, a child at local x 2 with a
// post scale of 3 hands down a plain translation to 12, so a grandchild at local x 1 lands at 13,
// not 15. A child without a LocalTransform takes its parent's matrix.
void LocalToWorldSystem::UpdateChildren(Entity parent, const glm::mat4& parentWorld, int depth) {
    World& world = GetWorld();
    // A root's children are at depth 0, so depth 64 is still processed and 65 is refused.
    if (depth > kMaxDepth) {
        Log::Error("[ECS] Transform hierarchy under {0} is deeper than {1} levels (a loop?); stopped there", parent, kMaxDepth);
        return;
    }
    const DynamicBuffer<Child> buffer = world.GetBuffer<Child>(parent);
    const std::vector<Child> children(buffer.begin(), buffer.end());
    for (const Child& child : children) {
        const EntityRecord* record = world.Record(child.Value);
        if (!record) continue;
        glm::mat4 childWorld = parentWorld;
        if (world.HasComponent<LocalTransform>(child.Value)) childWorld = parentWorld * world.GetComponent<LocalTransform>(child.Value).ToMatrix();
        if (world.HasComponent<LocalToWorld>(child.Value)) {
            // An overridden child keeps its stored matrix, and its descendants follow that instead
            // of its LocalTransform.
            if (IsOverridden(*record->Where->Owner)) {
                childWorld = world.GetComponent<LocalToWorld>(child.Value).Value;
            } else {
                glm::mat4 value = childWorld;
                if (world.HasComponent<PostTransformMatrix>(child.Value)) value = value * world.GetComponent<PostTransformMatrix>(child.Value).Value;
                world.GetComponentRW<LocalToWorld>(child.Value).Value = value;
            }
        }
        if (world.HasBuffer<Child>(child.Value)) UpdateChildren(child.Value, childWorld, depth + 1);
    }
}

// The jobs must be complete before the second half, which reads the root matrices they write.
void LocalToWorldSystem::OnUpdate() {
    roots_.ScheduleParallelChunks([](ChunkView& chunk) {
        const auto locals = chunk.GetComponents<LocalTransform>();
        const auto post = chunk.GetComponents<PostTransformMatrix>();
        const auto worlds = chunk.GetComponentsRW<LocalToWorld>();
        for (int i = 0; i < chunk.Count(); ++i) {
            const glm::mat4 m = locals[size_t(i)].ToMatrix();
            // An empty span means the whole chunk lacks PostTransformMatrix, so there is nothing
            // to index.
            worlds[size_t(i)].Value = post.empty() ? m : m * post[size_t(i)].Value;
        }
    }).Complete();

    World& world = GetWorld();
    for (const Entity root : rootsWithChildren_.ToEntityArray()) {
        const EntityRecord* record = world.Record(root);
        glm::mat4 rootWorld = world.GetComponent<LocalToWorld>(root).Value;
        if (!IsOverridden(*record->Where->Owner) && world.HasComponent<LocalTransform>(root)) {
            // Children follow the root's own transform, not its post-transform matrix.
            rootWorld = world.GetComponent<LocalTransform>(root).ToMatrix();
        }
        UpdateChildren(root, rootWorld, 0);
    }
}

}  // namespace bm
