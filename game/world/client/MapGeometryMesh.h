// The maps are drawn from their collision geometry: a mesh per collider (boxes, spheres, capsules,
// terrain heights, triangle meshes, compounds of these) and the surface it is drawn with, told
// apart by shape and proportions (ground, road, building, post).
#pragma once

#include "engine/math/Math.h"
#include "engine/render/MeshData.h"

#include <cstdint>

namespace bm {
class Collider;
}

namespace game {

enum class MapSurface : uint8_t { Ground, Road, Building, Post, Prop };

class MapGeometryMesh {
public:
    // In the collider's space; empty for a shape there is nothing to draw of (a convex hull).
    static bm::MeshData Build(const bm::Collider& collider);
    static MapSurface SurfaceOf(const bm::Collider& collider);
    // The colour a surface is drawn in; `variant` (any number) picks among a surface's shades.
    static bm::float4 ColorOf(MapSurface surface, uint32_t variant);
};

}  // namespace game
