// The triangle soup a navigation mesh is built from: world-space vertices, triangles with a
// walkable flag each, and the off-mesh links (jumps, drops) that join parts the mesh cannot.
#pragma once

#include "engine/math/Math.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bm {

struct NavOffMeshLink {
    float3 start{};
    float3 end{};
    float radius = 0.5f;        // how far from each end the link may attach to the mesh
    bool bidirectional = true;  // false: from start to end only
};

struct NavGeometry {
    std::vector<float3> vertices;
    // Upward faces wind so that cross(b - a, c - a) points up (+Y); only those can be walked on.
    std::vector<std::array<uint32_t, 3>> triangles;
    // One per triangle. A triangle that is not walkable still blocks (a wall, a roof nobody
    // should stand on) but never carries the mesh, whatever its slope.
    std::vector<uint8_t> walkable;
    std::vector<NavOffMeshLink> offMeshLinks;
    // Points an agent is known to stand on (spawn points). When any are given, mesh parts that no
    // seed reaches (box interiors, rooftops) are disabled, so no query snaps into them.
    std::vector<float3> seeds;

    // Appends a triangle soup, offsetting its indices.
    void Append(const NavGeometry& other);

    // Empty when the geometry can be built; otherwise what is wrong with it.
    std::string Validate() const;
};

}  // namespace bm
