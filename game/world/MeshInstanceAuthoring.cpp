// Fields: "PrefabRef" (a template or object with a primitive part), "positions" ([[x, y, z], ...]).
#include "game/world/MeshInstanceAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/core/Log.h"
#include "game/world/MeshInstanceData.h"
#include "game/world/PrimitiveMesh.h"

#include <memory>
#include <utility>

namespace game {

namespace {

// Bakes a decoration's mesh and the positions of its copies onto one entity. Positions are read
// into a shared blob that is never null; an absent or malformed list gives an empty one. The mesh
// comes from the referenced prefab, and without it the entity gets neither component.
std::shared_ptr<MeshInstancePositions> ReadPositions(bm::ContentFields& fields) {
    auto blob = std::make_shared<MeshInstancePositions>();
    const nlohmann::json* list = fields.Raw("positions");
    if (list == nullptr) return blob;
    if (!list->is_array()) {
        fields.Error("positions", "expected a list of [x, y, z]");
        return blob;
    }
    blob->Positions.reserve(list->size());
    for (const nlohmann::json& p : *list) {
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number()) {
            fields.Error("positions", "every position is [x, y, z]");
            // Stops at the first bad entry and keeps those before it: if the third of five is
            // malformed, two positions remain and the bake goes on with them.
            return blob;
        }
        blob->Positions.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
    }
    return blob;
}

}  // namespace

void MeshInstanceAuthoring::Bake(bm::Baker& baker) {
    auto positions = ReadPositions(baker.Fields());  // read either way, so no field is reported unread
    const bm::ContentObject* prefab = baker.GetReferencedObject("PrefabRef");
    PrimitiveMesh mesh;
    // The null test must come first, because the prefab is dereferenced to search it; FindOn fills
    // in mesh when it succeeds.
    if (prefab == nullptr || !PrimitiveMeshAuthoring::FindOn(*prefab, baker.File(), mesh)) {
        bm::Log::Error("Prefab must have a MeshFilter and MeshRenderer.");
        return;
    }
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, mesh);
    // Moving the pointer hands the blob over as read-only, with no copy of the positions.
    baker.AddComponentObject(entity, MeshInstanceData{std::move(positions)});
}

}  // namespace game
