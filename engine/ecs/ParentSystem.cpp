// Child lists from parent links, rebuilt each update in parent order.
#include "engine/ecs/ParentSystem.h"

#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

#include <algorithm>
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
    std::vector<std::pair<Entity, Entity>> links;  // (parent, child)
    std::vector<Entity> orphans;
    withParent_.ForEach([&](Entity e, const Parent& parent) {
        if (world.Exists(parent.Value) && parent.Value != e) {
            links.emplace_back(parent.Value, e);
        } else {
            orphans.push_back(e);
        }
    });
    for (const Entity e : orphans) world.RemoveComponent<Parent>(e);
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first.Index < b.first.Index; });

    std::vector<Entity> parents;
    for (size_t i = 0; i < links.size();) {
        const Entity parent = links[i].first;
        size_t end = i;
        while (end < links.size() && links[end].first == parent) ++end;
        parents.push_back(parent);
        if (!world.HasBuffer<Child>(parent)) world.AddBuffer<Child>(parent);
        DynamicBuffer<Child> children = world.GetBuffer<Child>(parent);
        bool same = children.Length() == int(end - i);
        for (size_t k = i; same && k < end; ++k) same = children[int(k - i)].Value == links[k].second;
        if (!same) {
            children.Clear();
            for (size_t k = i; k < end; ++k) children.Add(Child{links[k].second});
        }
        i = end;
    }
    std::sort(parents.begin(), parents.end());
    std::vector<Entity> childless;
    withChildren_.ForEach([&](Entity e) {
        if (!std::binary_search(parents.begin(), parents.end(), e)) childless.push_back(e);
    });
    for (const Entity e : childless) world.RemoveComponent<Child>(e);
}

}  // namespace bm
