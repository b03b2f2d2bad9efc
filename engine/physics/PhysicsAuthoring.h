// Bakers of the physics authoring components of content. A collider that content describes badly
// (a non-finite or non-positive size, a mesh of no area, an unknown shape) is refused with a
// warning naming the file, object and field, and the scene loads without it.
//
//   {"type": "PhysicsShapeAuthoring", "shape": "Box", "center": [0, 1, 0], "size": [4, 2, 4],
//    "orientation": [0, 0, 0, 1], "response": "Collide", "motion": "Static",
//    "belongsTo": 4294967295, "collidesWith": 4294967295, "groupIndex": 0}
// shape: Box (center, orientation, size), Sphere (center, radius), Capsule (vertex0, vertex1,
// radius), ConvexHull (points: [[x, y, z], ...]), Mesh (vertices: [[x, y, z], ...], triangles:
// [i, j, k, ...]). response: Collide, CollideRaiseCollisionEvents, RaiseTriggerEvents, None.
// motion: Static (default: the pose is taken once) or Moving (follows the transform every step).
// Several shape components on one object make one compound body; their order gives the collider
// keys (compounds hold convex shapes only).
//
//   {"type": "TerrainAuthoring", "resolution": R, "heights": [R * R values, 0 to 1, row (z) major],
//    "scale": [x, y, z] (one sample step; y multiplies the heights), "layer": 0..31,
//    "collidesWith": mask, "groupIndex": 0, "collisionMethod": "Triangles" | "VertexSamples"}
#pragma once

#include "engine/physics/Collider.h"

#include <string_view>

namespace bm {

class Baker;
class BakerRegistry;
class ContentLibrary;
class ContentDiagnostics;
class World;

struct PhysicsShapeAuthoring {
    static constexpr std::string_view kTypeName = "PhysicsShapeAuthoring";
    static void Bake(Baker& baker);
};

struct TerrainAuthoring {
    static constexpr std::string_view kTypeName = "TerrainAuthoring";
    static void Bake(Baker& baker);
    // The terrain collider from normalised heights (resolution by resolution, row major): each
    // sample whose row and column sum to an odd number is raised by 0.005 / the terrain's length
    // along z, which keeps Bullet's triangles of a flat terrain from lying in one exact plane.
    static Collider::Result CreateTerrainColliderV2(int resolution, const std::vector<float>& heights, const float3& scale,
                                                    CollisionFilter filter, TerrainCollisionMethod method,
                                                    Collider::Error* error = nullptr);
};

void RegisterPhysicsBakers(BakerRegistry& registry);

// Bakes only the colliders of one scene of the library into the world (every other authoring
// component is skipped): a map's collision geometry without its game. False when the scene does
// not load; what it reports is in diagnostics.
bool BakeSceneColliders(World& world, const ContentLibrary& library, std::string_view scene, ContentDiagnostics& diagnostics);

}  // namespace bm
