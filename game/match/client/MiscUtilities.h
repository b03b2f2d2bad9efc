// Render-hierarchy helpers of the client's character set-up, and singleton look-ups by type.
#pragma once

#include "engine/ecs/EntityCommandBuffer.h"
#include "engine/ecs/World.h"
#include "game/match/client/MeshAndMaterial.h"
#include "game/match/client/RendererSettings.h"

namespace game {

class MiscUtilities {
public:
    // Queues the entity's render settings, and those of everything below it in the transform
    // hierarchy, with the shadow mode replaced.
    static void SetShadowModeInHierarchy(bm::World& world, bm::EntityCommandBuffer& ecb, bm::Entity entity,
                                         ShadowCastingMode mode);
    // Queues removal of the mesh-and-material binding from the entity and everything below it.
    static void DisableRenderingInHierarchy(bm::World& world, bm::EntityCommandBuffer& ecb, bm::Entity entity);

    template <typename T>
    static T GetSingleton(bm::World& world) {
        return world.GetSingleton<T>();
    }
    template <typename T>
    static bm::Entity GetSingletonEntity(bm::World& world) {
        return world.GetSingletonEntity<T>();
    }
    template <typename T>
    static bool HasSingleton(bm::World& world) {
        return world.HasSingleton<T>();
    }
};

}  // namespace game
