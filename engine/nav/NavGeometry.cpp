// Validation of navigation geometry: everything the builder relies on is checked here, so a bad
// map file is an error message and never a Recast crash.
#include "engine/nav/NavGeometry.h"

#include <fmt/format.h>

#include <cmath>

namespace bm {
namespace {

// Joins geometry from several sources and checks the result. Append keeps indices and flags in
// step with the vertices and triangles they belong to. Validate stops at the first problem and
// names the entry by its position in the array. Neither method calls the other, so a joined
// geometry has to be validated again.
bool IsFinite(const float3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void NavGeometry::Append(const NavGeometry& other) {
    // Must be read before the insert below, while it still is the index the first added vertex
    // will get. With 4 vertices present, an added triangle {0, 1, 2} becomes {4, 5, 6}.
    const auto offset = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (const auto& t : other.triangles) triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    walkable.insert(walkable.end(), other.walkable.begin(), other.walkable.end());
    offMeshLinks.insert(offMeshLinks.end(), other.offMeshLinks.begin(), other.offMeshLinks.end());
    seeds.insert(seeds.end(), other.seeds.begin(), other.seeds.end());
}

std::string NavGeometry::Validate() const {
    if (triangles.empty()) return "no triangles";
    if (walkable.size() != triangles.size())
        return fmt::format("{0} walkable flags for {1} triangles", walkable.size(), triangles.size());
    // Recast takes int indices.
    if (vertices.size() > static_cast<size_t>(INT32_MAX)) return "too many vertices";
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (!IsFinite(vertices[i])) return fmt::format("vertex {0} is not a finite position", i);
    }
    for (size_t i = 0; i < triangles.size(); ++i) {
        // With no vertices at all, the first triangle already fails here, so an empty vertex list
        // needs no check of its own.
        for (const uint32_t index : triangles[i]) {
            if (index >= vertices.size())
                return fmt::format("triangle {0} uses vertex {1} of {2}", i, index, vertices.size());
        }
    }
    for (size_t i = 0; i < offMeshLinks.size(); ++i) {
        const NavOffMeshLink& link = offMeshLinks[i];
        if (!IsFinite(link.start) || !IsFinite(link.end) || !std::isfinite(link.radius) || link.radius <= 0.0f)
            return fmt::format("off-mesh link {0} has a non-finite end or a radius not above 0", i);
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        if (!IsFinite(seeds[i])) return fmt::format("seed {0} is not a finite position", i);
    }
    return {};
}

}  // namespace bm
