// Walks of the transform hierarchy for the character set-up. Depth first, in child order; an
// entity met twice (a broken hierarchy) is not walked again.
#include "game/match/client/MiscUtilities.h"

#include "engine/ecs/Transforms.h"

#include <unordered_set>
#include <vector>

namespace game {

namespace {

// Both helpers run on one walk that uses its own stack instead of recursion, so a deep hierarchy
// cannot exhaust the call stack. The visitors only read the world and queue changes in the
// caller's command buffer, so the hierarchy stays unchanged during the walk. An entity that no
// longer exists is skipped.
template <typename Visit>
void WalkHierarchy(bm::World& world, bm::Entity root, Visit&& visit) {
    std::unordered_set<bm::Entity> seen;
    std::vector<bm::Entity> stack{root};
    while (!stack.empty()) {
        const bm::Entity entity = stack.back();
        stack.pop_back();
        if (!world.Exists(entity) || !seen.insert(entity).second) continue;
        visit(entity);
        if (!world.HasBuffer<bm::Child>(entity)) continue;
        const bm::DynamicBuffer<bm::Child> children = world.GetBuffer<bm::Child>(entity);
        // Children are pushed last to first because the stack returns the newest entry first: A,
        // B, C go in as C, B, A and come out as A, B, C.
        for (int i = children.Length() - 1; i >= 0; --i) stack.push_back(children[i].Value);
    }
}

}  // namespace

void MiscUtilities::SetShadowModeInHierarchy(bm::World& world, bm::EntityCommandBuffer& ecb, bm::Entity entity,
                                             ShadowCastingMode mode) {
    WalkHierarchy(world, entity, [&](bm::Entity e) {
        if (!world.HasComponent<RendererSettings>(e)) return;
        // The component is written back whole, so it is copied first to keep the layer, masks and
        // other settings.
        RendererSettings settings = world.GetComponent<RendererSettings>(e);
        settings.ShadowMode = mode;
        ecb.SetComponent(e, settings);
    });
}

void MiscUtilities::DisableRenderingInHierarchy(bm::World& world, bm::EntityCommandBuffer& ecb, bm::Entity entity) {
    WalkHierarchy(world, entity, [&](bm::Entity e) {
        if (world.HasComponent<MeshAndMaterial>(e)) ecb.RemoveComponent<MeshAndMaterial>(e);
    });
}

}  // namespace game
