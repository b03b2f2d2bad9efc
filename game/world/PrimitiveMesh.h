// A part drawn from a primitive (box, sphere, capsule or cylinder) of a size and colour, placed by
// its entity's transform: how weapons and props are drawn without art.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <string>

namespace bm {
class Baker;
class ContentFields;
struct ContentObject;
}

namespace game {

enum class PrimitiveShape : int32_t { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3 };

struct PrimitiveMesh {
    PrimitiveShape Shape = PrimitiveShape::Box;
    bm::float3 Size{1.0f};  // box: the sides; sphere: x is the diameter; capsule, cylinder: x diameter, y height
    bm::float4 Color{1.0f};
    bm::float4 Emission{0.0f};
};
BM_COMPONENT(PrimitiveMesh, BM_FIELD(Shape, bm::DontReplicate()), BM_FIELD(Size, bm::DontReplicate()),
             BM_FIELD(Color, bm::DontReplicate()), BM_FIELD(Emission, bm::DontReplicate()));

// The part's box around its own origin, as the mesh is built centred there.
void PrimitiveMeshBounds(const PrimitiveMesh& mesh, bm::float3& center, bm::float3& extents);

struct PrimitiveMeshAuthoring {
    static constexpr const char* kTypeName = "PrimitiveMeshAuthoring";
    struct Baker {
        static void Bake(bm::Baker& baker);
    };
    static PrimitiveMesh Read(bm::ContentFields& fields);
    // The part authored on `object`: both its mesh and what draws it. False when it has none.
    // Faults in its fields are reported by the part's own baker, not here.
    static bool FindOn(const bm::ContentObject& object, const std::string& file, PrimitiveMesh& mesh);
};

}  // namespace game
