// Bakes an object's mesh bounds into a BoundingBox on its entity, for the culling tools.
#pragma once

namespace bm {
class Baker;
}

namespace game {

struct TransformMeshBoundsAuthoring {
    static constexpr const char* kTypeName = "TransformMeshBoundsAuthoring";
    static void Bake(bm::Baker& baker);
};

}  // namespace game
