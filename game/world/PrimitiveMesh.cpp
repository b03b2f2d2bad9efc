// Baking of primitive parts: "shape" (Box, Sphere, Capsule, Cylinder), "size", "color", "emission".
#include "game/world/PrimitiveMesh.h"

#include "engine/content/Baker.h"
#include "engine/content/ContentDocument.h"
#include "game/world/SceneColor.h"

#include <algorithm>
#include <string>

namespace game {

// Reads primitive parts from content and computes their local bounds as half extents around the
// origin. Read is the one place that parses the fields; the baker and FindOn both go through it,
// so a baked part and a looked-up part get the same values and defaults.
void PrimitiveMeshBounds(const PrimitiveMesh& mesh, bm::float3& center, bm::float3& extents) {
    center = bm::float3(0.0f);
    switch (mesh.Shape) {
        case PrimitiveShape::Box:
            extents = mesh.Size * 0.5f;
            break;
        case PrimitiveShape::Sphere:
            extents = bm::float3(mesh.Size.x * 0.5f);
            break;
        case PrimitiveShape::Capsule:  // never shorter than its two end caps
            // A capsule of diameter 1 and height 0.5 gets a y extent of 0.5, the same as a sphere.
            extents = bm::float3(mesh.Size.x * 0.5f, std::max(mesh.Size.y, mesh.Size.x) * 0.5f, mesh.Size.x * 0.5f);
            break;
        case PrimitiveShape::Cylinder:
            extents = bm::float3(mesh.Size.x * 0.5f, mesh.Size.y * 0.5f, mesh.Size.x * 0.5f);
            break;
    }
}

PrimitiveMesh PrimitiveMeshAuthoring::Read(bm::ContentFields& f) {
    PrimitiveMesh mesh;
    mesh.Shape = f.Enum<PrimitiveShape>("shape", PrimitiveShape::Box, {"Box", "Sphere", "Capsule", "Cylinder"});
    // The struct's own defaults serve as fallbacks, so an absent field keeps them.
    mesh.Size = f.Float3("size", mesh.Size);
    mesh.Color = ReadSceneColor(f, "color", mesh.Color);
    mesh.Emission = ReadSceneColor(f, "emission", mesh.Emission);
    return mesh;
}

bool PrimitiveMeshAuthoring::FindOn(const bm::ContentObject& object, const std::string& file, PrimitiveMesh& mesh) {
    const bm::ContentComponent* component = object.FindComponent(kTypeName);
    // On this path `mesh` is left untouched.
    if (component == nullptr) return false;
    // Read needs somewhere to report; this list is dropped on return.
    bm::ContentDiagnostics ignored;
    bm::ContentFields fields(component->fields, {file, object.path, "components[" + std::to_string(component->index) + "]"},
                             ignored);
    mesh = Read(fields);
    return true;
}

void PrimitiveMeshAuthoring::Baker::Bake(bm::Baker& baker) {
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), Read(baker.Fields()));
}

}  // namespace game
