// Renderer-side components that the client's character set-up reads and writes: a skinned
// renderer naming its mesh, the mesh itself, the shared render settings with the shadow mode, and
// the mesh-and-material binding. They stand here until rendering and animation provide their own.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

enum class ShadowCastingMode : int32_t {
    Off = 0,
    On = 1,
    TwoSided = 2,
    ShadowsOnly = 3,
};

// One renderer of an animated look; MeshEntity is the skinned mesh it draws.
struct SkinnedRenderer {
    bm::Entity MeshEntity;
};
BM_COMPONENT(SkinnedRenderer, BM_FIELD(MeshEntity));

// The skinned mesh of one look of a character.
struct SkinnedMeshInstance {};
BM_COMPONENT(SkinnedMeshInstance);

struct RendererSettings {
    int32_t Layer = 0;
    uint32_t RenderingLayerMask = 1;
    int32_t MotionVectorMode = 0;
    ShadowCastingMode ShadowMode = ShadowCastingMode::On;
    bool ReceiveShadows = true;
    bool StaticShadowCaster = false;
};
BM_COMPONENT(RendererSettings, BM_FIELD(Layer), BM_FIELD(RenderingLayerMask), BM_FIELD(MotionVectorMode),
             BM_FIELD(ShadowMode), BM_FIELD(ReceiveShadows), BM_FIELD(StaticShadowCaster));

// Which mesh and material an entity draws; without it the entity is not drawn.
struct MeshAndMaterial {
    int32_t Mesh = 0;
    int32_t Material = 0;
};
BM_COMPONENT(MeshAndMaterial, BM_FIELD(Mesh), BM_FIELD(Material));

}  // namespace game
