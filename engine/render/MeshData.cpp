// Bounds and validation of CPU meshes.
#include "engine/render/MeshData.h"

#include <fmt/format.h>

#include <cmath>

namespace bm {

// Computes the box around the vertex positions and checks whether a mesh is well formed. Validate
// stops at the first problem and returns it as text, testing the index list before the vertices.
Aabb MeshData::Bounds() const {
    if (Vertices.empty()) return Aabb{};
    // Starts at a real vertex; starting at the origin would stretch the box to include it.
    Aabb box{Vertices.front().Position, Vertices.front().Position};
    for (const MeshVertex& v : Vertices) box.Encapsulate(v.Position);
    return box;
}

std::string MeshData::Validate() const {
    // Needed before the next test, which an empty list passes because 0 % 3 is 0.
    if (Vertices.empty() || Indices.empty()) return "mesh has no triangles";
    if (Indices.size() % 3 != 0) return fmt::format("index count {0} is not a multiple of 3", Indices.size());
    for (size_t i = 0; i < Indices.size(); ++i) {
        if (Indices[i] >= Vertices.size()) {
            return fmt::format("index {0} at {1} is past the {2} vertices", Indices[i], i, Vertices.size());
        }
    }
    for (size_t i = 0; i < Vertices.size(); ++i) {
        const MeshVertex& v = Vertices[i];
        if (!std::isfinite(v.Position.x) || !std::isfinite(v.Position.y) || !std::isfinite(v.Position.z)) {
            return fmt::format("vertex {0} has a non-finite position", i);
        }
        // All four joints are checked, including those with weight 0.
        for (const uint8_t joint : v.Joints) {
            if (joint >= MaxSkinJoints) return fmt::format("vertex {0} names joint {1} of at most {2}", i, joint, MaxSkinJoints);
        }
    }
    return {};
}

}  // namespace bm
