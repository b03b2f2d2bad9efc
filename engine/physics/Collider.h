// A collider: immutable geometry (box, sphere, capsule, convex hull, triangle mesh, terrain
// heightfield, or a compound of convex children) with its collision filter and material. Made once
// by a baker or by code, shared by every entity that uses it, and turned into Bullet shapes here.
// Creation validates the input and refuses non-finite sizes, degenerate meshes and the like.
#pragma once

#include "engine/physics/BodyTransform.h"
#include "engine/physics/ColliderKey.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/math/Math.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class btCollisionShape;

namespace bm {

enum class ColliderType : uint8_t { Box, Sphere, Capsule, ConvexHull, Mesh, Terrain, Compound };

enum class TerrainCollisionMethod : uint8_t { VertexSamples = 0, Triangles = 1 };

struct BoxGeometry {
    float3 Center{0.0f};
    glm::quat Orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float3 Size{1.0f};
};
struct SphereGeometry {
    float3 Center{0.0f};
    float Radius = 0.5f;
};
struct CapsuleGeometry {
    float3 Vertex0{0.0f, -0.5f, 0.0f};  // centres of the two end spheres
    float3 Vertex1{0.0f, 0.5f, 0.0f};
    float Radius = 0.5f;
};
// Heights of Size.x by Size.y samples, row (z) major; sample (i, j) sits at
// (i * Scale.x, Heights[j * Size.x + i] * Scale.y, j * Scale.z) in the collider's space.
struct TerrainGeometry {
    int32_t SizeX = 0;
    int32_t SizeZ = 0;
    float3 Scale{1.0f};
    std::vector<float> Heights;
    TerrainCollisionMethod Method = TerrainCollisionMethod::Triangles;
};

// Bullet's shapes for one collider at one uniform scale; bodies and history slots share it.
struct ColliderShape {
    btCollisionShape* Root = nullptr;
    // A non-compound collider's own primitive and its pose in the collider (casts sweep it).
    btCollisionShape* Primitive = nullptr;
    BodyTransform PrimitiveOffset;
    std::vector<std::unique_ptr<btCollisionShape>> Owned;
    std::shared_ptr<void> Extra;  // mesh arrays and other data the shapes point into
    ~ColliderShape();
};

class Collider : public std::enable_shared_from_this<Collider> {
public:
    struct Child {
        std::shared_ptr<const Collider> Shape;
        BodyTransform Local;
    };
    // A failed creation: why, and which input field is at fault ("size", "triangles[3]").
    struct Error {
        std::string Field;
        std::string Message;
    };
    using Result = std::shared_ptr<const Collider>;

    static Result CreateBox(const BoxGeometry& box, CollisionFilter filter = {}, PhysicsMaterial material = {}, Error* error = nullptr);
    static Result CreateSphere(const SphereGeometry& sphere, CollisionFilter filter = {}, PhysicsMaterial material = {}, Error* error = nullptr);
    static Result CreateCapsule(const CapsuleGeometry& capsule, CollisionFilter filter = {}, PhysicsMaterial material = {}, Error* error = nullptr);
    // Points of the hull; at least four not all in one plane.
    static Result CreateConvexHull(std::span<const float3> points, CollisionFilter filter = {}, PhysicsMaterial material = {}, Error* error = nullptr);
    // Triangles as index triples into vertices; degenerate triangles are dropped, a mesh of no
    // area is refused.
    static Result CreateMesh(std::span<const float3> vertices, std::span<const int32_t> triangles, CollisionFilter filter = {},
                             PhysicsMaterial material = {}, Error* error = nullptr);
    static Result CreateTerrain(TerrainGeometry terrain, CollisionFilter filter = {}, PhysicsMaterial material = {}, Error* error = nullptr);
    // Children must be convex (box, sphere, capsule, hull); the child index is its collider key.
    static Result CreateCompound(std::vector<Child> children, Error* error = nullptr);

    ColliderType Type() const { return type_; }
    bool IsCompound() const { return type_ == ColliderType::Compound; }
    bool IsConvex() const;
    // For a compound, the union of its children's filters.
    const CollisionFilter& Filter() const { return filter_; }
    const PhysicsMaterial& Material() const { return material_; }
    // Whether any leaf raises trigger or collision events (pairs of bodies that don't are never
    // examined for contact).
    bool RaisesEvents() const { return raisesEvents_; }

    // The leaf a key names: the collider itself for Empty on a non-compound, the child for a
    // compound; null for a key that names nothing.
    const Collider* Leaf(ColliderKey key) const;
    // The leaf's pose inside this collider (identity for a non-compound).
    BodyTransform LeafTransform(ColliderKey key) const;
    int ChildCount() const { return static_cast<int>(children_.size()); }
    const Child& ChildAt(int index) const { return children_[size_t(index)]; }
    // Turns what Bullet reports for a hit (the compound child index or a triangle) into a key.
    ColliderKey KeyOfPart(int childIndex) const;

    const BoxGeometry& Box() const { return box_; }
    const SphereGeometry& Sphere() const { return sphere_; }
    const CapsuleGeometry& Capsule() const { return capsule_; }
    const std::vector<float3>& Points() const { return points_; }  // hull points or mesh vertices
    const std::vector<int32_t>& Triangles() const { return triangles_; }
    const TerrainGeometry& Terrain() const { return terrain_; }

    // Local bounds at scale 1.
    float3 BoundsMin() const { return boundsMin_; }
    float3 BoundsMax() const { return boundsMax_; }

    // The Bullet shapes at scale 1, built with the collider.
    const std::shared_ptr<const ColliderShape>& Shape() const { return shape_; }
    // New Bullet shapes for a uniform scale (a mesh shares its tree with the unscaled shape).
    std::shared_ptr<const ColliderShape> BuildShape(float scale) const;

private:
    Collider() = default;
    void Finish();

    ColliderType type_ = ColliderType::Box;
    CollisionFilter filter_{};
    PhysicsMaterial material_{};
    bool raisesEvents_ = false;
    BoxGeometry box_{};
    SphereGeometry sphere_{};
    CapsuleGeometry capsule_{};
    std::vector<float3> points_;
    std::vector<int32_t> triangles_;
    TerrainGeometry terrain_{};
    std::vector<Child> children_;
    float3 boundsMin_{0.0f};
    float3 boundsMax_{0.0f};
    std::shared_ptr<const ColliderShape> shape_;
};

}  // namespace bm
