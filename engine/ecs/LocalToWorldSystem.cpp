// World matrices from roots down through their children.
#include "engine/ecs/LocalToWorldSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

#include <vector>

namespace bm {

namespace {
constexpr int kMaxDepth = 64;
}

void LocalToWorldSystem::OnCreate() {
    roots_ = GetEntityQuery(QueryDesc()
                                .WithAll<LocalTransform>()
                                .WithAllRW<LocalToWorld>()
                                .WithNone<Parent>()
                                .WithOptions(QueryOptions::FilterWriteGroup));
    rootsWithChildren_ = GetEntityQuery(QueryDesc().WithAll<LocalToWorld, Child>().WithNone<Parent>());
}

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

void LocalToWorldSystem::UpdateChildren(Entity parent, const glm::mat4& parentWorld, int depth) {
    World& world = GetWorld();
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

void LocalToWorldSystem::OnUpdate() {
    roots_.ScheduleParallelChunks([](ChunkView& chunk) {
        const auto locals = chunk.GetComponents<LocalTransform>();
        const auto post = chunk.GetComponents<PostTransformMatrix>();
        const auto worlds = chunk.GetComponentsRW<LocalToWorld>();
        for (int i = 0; i < chunk.Count(); ++i) {
            const glm::mat4 m = locals[size_t(i)].ToMatrix();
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
