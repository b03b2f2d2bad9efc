// World matrices from roots down through their children. A child has one parent and a root none,
// so the hierarchies under different roots share no entity: each is walked by one worker, parents
// before their children, and every matrix depends only on its own chain of parents.
#include "engine/ecs/LocalToWorldSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/BufferLookup.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"

#include <utility>
#include <vector>

namespace bm {

namespace {
constexpr int kMaxDepth = 64;
}

struct LocalToWorldSystem::Lookups {
    World& world;
    ComponentLookup<LocalTransform> locals;
    ComponentLookup<PostTransformMatrix> post;
    ComponentLookup<LocalToWorld> worlds;
    BufferLookup<Child> children;

    explicit Lookups(World& w)
        : world(w),
          locals(GetComponentLookup<LocalTransform>(w, true)),
          post(GetComponentLookup<PostTransformMatrix>(w, true)),
          worlds(GetComponentLookup<LocalToWorld>(w, false)),
          children(GetBufferLookup<Child>(w, true)) {}
};

void LocalToWorldSystem::OnCreate() {
    roots_ = GetEntityQuery(QueryDesc()
                                .WithAll<LocalTransform>()
                                .WithAllRW<LocalToWorld>()
                                .WithNone<Parent>()
                                .WithOptions(QueryOptions::FilterWriteGroup));
    rootsWithChildren_ = GetEntityQuery(QueryDesc().WithAll<LocalToWorld, Child>().WithNone<Parent>());
}

bool LocalToWorldSystem::ComputeOverridden(const Archetype& archetype) {
    const TypeIndex ltw = TypeIndexOf<LocalToWorld>();
    for (const TypeInfo* info : archetype.Infos) {
        if (info->WriteGroupOf && info->WriteGroupOf() == ltw) return true;
    }
    return false;
}

bool LocalToWorldSystem::IsOverridden(const Archetype& archetype) const {
    const size_t id = size_t(archetype.Id);
    return id < overridden_.size() ? overridden_[id] != 0 : ComputeOverridden(archetype);
}

void LocalToWorldSystem::CacheArchetypes() {
    // Archetypes are only ever added, each with the next id, so the known ones keep their answer.
    const std::vector<Archetype*>& archetypes = GetWorld().Archetypes();
    if (overridden_.size() == archetypes.size()) return;
    std::vector<uint8_t> byId(archetypes.size(), 0);
    for (const Archetype* archetype : archetypes) {
        if (size_t(archetype->Id) < byId.size()) byId[size_t(archetype->Id)] = ComputeOverridden(*archetype) ? 1 : 0;
    }
    overridden_ = std::move(byId);
}

void LocalToWorldSystem::UpdateChildren(const Lookups& lookups, Entity parent, const glm::mat4& parentWorld, int depth) const {
    if (depth > kMaxDepth) {
        Log::Error("[ECS] Transform hierarchy under {0} is deeper than {1} levels (a loop?); stopped there", parent, kMaxDepth);
        return;
    }
    // Nothing changes the structure meanwhile, so the list stays where it is.
    const DynamicBuffer<Child> children = lookups.children[parent];
    for (const Child& child : children) {
        const EntityRecord* record = lookups.world.Record(child.Value);
        if (!record) continue;
        glm::mat4 childWorld = parentWorld;
        if (const LocalTransform* local = lookups.locals.TryGet(child.Value)) childWorld = parentWorld * local->ToMatrix();
        if (lookups.worlds.HasComponent(child.Value)) {
            if (IsOverridden(*record->Where->Owner)) {
                childWorld = lookups.worlds[child.Value].Value;
            } else {
                glm::mat4 value = childWorld;
                if (const PostTransformMatrix* post = lookups.post.TryGet(child.Value)) value = value * post->Value;
                lookups.worlds.GetRW(child.Value).Value = value;
            }
        }
        if (lookups.children.HasBuffer(child.Value)) UpdateChildren(lookups, child.Value, childWorld, depth + 1);
    }
}

void LocalToWorldSystem::OnUpdate() {
    const JobHandle rootsDone = roots_.ScheduleParallelChunks([](ChunkView& chunk) {
        const auto locals = chunk.GetComponents<LocalTransform>();
        const auto post = chunk.GetComponents<PostTransformMatrix>();
        const auto worlds = chunk.GetComponentsRW<LocalToWorld>();
        for (int i = 0; i < chunk.Count(); ++i) {
            const glm::mat4 m = locals[size_t(i)].ToMatrix();
            worlds[size_t(i)].Value = post.empty() ? m : m * post[size_t(i)].Value;
        }
    });

    World& world = GetWorld();
    const std::vector<Entity> roots = rootsWithChildren_.ToEntityArray();
    CacheArchetypes();
    rootsDone.Complete();
    const Lookups lookups(world);
    Jobs::ScheduleParallelFor(int(roots.size()), 4, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const Entity root = roots[size_t(r)];
            const EntityRecord* record = world.Record(root);
            glm::mat4 rootWorld = lookups.worlds[root].Value;
            if (!IsOverridden(*record->Where->Owner)) {
                // Children follow the root's own transform, not its post-transform matrix.
                if (const LocalTransform* local = lookups.locals.TryGet(root)) rootWorld = local->ToMatrix();
            }
            UpdateChildren(lookups, root, rootWorld, 0);
        }
    }).Complete();
}

}  // namespace bm
