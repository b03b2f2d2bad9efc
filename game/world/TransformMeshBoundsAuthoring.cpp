// The box of the object's primitive part, from its centre and extents.
#include "game/world/TransformMeshBoundsAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/core/Log.h"
#include "game/world/BoundingBox.h"
#include "game/world/PrimitiveMesh.h"

namespace game {

// Turns the primitive found on the object into two opposite box corners on its entity; an object
// without one gets a warning and no component.
void TransformMeshBoundsAuthoring::Bake(bm::Baker& baker) {
    PrimitiveMesh mesh;
    if (!PrimitiveMeshAuthoring::FindOn(baker.Object(), baker.File(), mesh)) {
        bm::Log::Warning("MeshFilter is not assigned or does not have a mesh on {0}", baker.Object().name);
        return;
    }
    bm::float3 center;
    bm::float3 extents;
    PrimitiveMeshBounds(mesh, center, extents);
    // Centre (0, 1, 0) with extents (1, 1, 1) gives corners (-1, 0, -1) and (1, 2, 1).
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), BoundingBox{center - extents, center + extents});
}

}  // namespace game
