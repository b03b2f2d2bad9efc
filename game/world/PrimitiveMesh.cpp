// Baking of primitive parts: "shape" (Box, Sphere, Capsule, Cylinder), "size", "color", "emission".
#include "game/world/PrimitiveMesh.h"

#include "engine/content/Baker.h"
#include "game/world/SceneColor.h"

namespace game {

void PrimitiveMeshAuthoring::Baker::Bake(bm::Baker& baker) {
    bm::ContentFields& f = baker.Fields();
    PrimitiveMesh mesh;
    mesh.Shape = f.Enum<PrimitiveShape>("shape", PrimitiveShape::Box, {"Box", "Sphere", "Capsule", "Cylinder"});
    mesh.Size = f.Float3("size", mesh.Size);
    mesh.Color = ReadSceneColor(f, "color", mesh.Color);
    mesh.Emission = ReadSceneColor(f, "emission", mesh.Emission);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), mesh);
}

}  // namespace game
