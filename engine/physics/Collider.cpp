// Collider creation with validation, and the Bullet shapes built from a collider's geometry.
#include "engine/physics/Collider.h"

#include "engine/physics/BulletConvert.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bm {

using namespace physics_detail;

// Checks geometry, keeps it in a collider and builds the Bullet shapes for it. Each Create
// function turns bad input away through Fail, fills the fields and calls Finish, which works out
// the bounds and builds the shape at scale 1; BuildShape hands that one out or has Build and
// BuildLeaf make a scaled one. Shapes enter Owned after the shapes they point to, so the
// destructor frees from the back. It empties Owned before the members go, so arrays held by Extra
// outlive the shapes that read them.
ColliderShape::~ColliderShape() {
    // Compounds point at their children: release the parents first.
    for (auto it = Owned.rbegin(); it != Owned.rend(); ++it) it->reset();
}

namespace {

// Box corners stay sharp to within this; Bullet rounds them by the margin.
constexpr float kBoxMargin = 0.01f;
constexpr float kMinTriangleArea = 1e-8f;

// Lets a caller reject in one return statement: the reason is written only when an error was
// passed in, and the result is null either way.
Collider::Result Fail(Collider::Error* error, std::string field, std::string message) {
    if (error) *error = {std::move(field), std::move(message)};
    return nullptr;
}

// Compares the absolute w, because q and -q are the same rotation. The origin may be off by less
// than 1e-6, as its squared length is tested.
bool IsIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && std::abs(std::abs(float(t.getRotation().w())) - 1.0f) < 1e-7f;
}

// The direction must not be zero; BuildLeaf calls this only for capsules with a real axis. For (1,
// 0, 0) the dot is 0, so it turns 90 degrees about (0, 0, -1). Near -Y the cross product vanishes
// and gives no axis, so a half turn about X is used.
glm::quat RotationFromYTo(const float3& direction) {
    const float3 y(0.0f, 1.0f, 0.0f);
    const float3 d = glm::normalize(direction);
    const float c = glm::dot(y, d);
    if (c > 0.999999f) return glm::quat(1, 0, 0, 0);
    if (c < -0.999999f) return glm::angleAxis(3.14159265f, float3(1, 0, 0));
    return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(y, d)));
}

// Bullet reads vertices and indices through raw pointers, so neither vector may grow once array is
// made, and all three must live as long as the mesh shape.
struct MeshArrays {
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

// The primitive shape of a convex leaf (or mesh or terrain) and where it sits in the collider.
struct Leaf {
    btCollisionShape* shape = nullptr;
    btTransform offset = btTransform::getIdentity();
};

// Scales lengths and positions by s but not rotations, and hands every new shape to out.Owned.
// Only the mesh case looks at unscaled.
Leaf BuildLeaf(const Collider& c, float s, ColliderShape& out, const ColliderShape* unscaled) {
    Leaf leaf;
    auto own = [&out](btCollisionShape* shape) {
        out.Owned.emplace_back(shape);
        return shape;
    };
    switch (c.Type()) {
        case ColliderType::Box: {
            // Bullet takes half extents: a size of (4, 1, 2) at scale 3 gives (6, 1.5, 3).
            const float3 half = c.Box().Size * 0.5f * s;
            auto* box = new btBoxShape(ToBt(half));
            // Thin boxes get a smaller margin, a fifth of the smallest half extent: 0.02 gives
            // 0.004 instead of 0.01.
            box->setMargin(std::min(kBoxMargin, 0.2f * std::min({half.x, half.y, half.z})));
            leaf.shape = own(box);
            leaf.offset = btTransform(ToBt(c.Box().Orientation), ToBt(c.Box().Center * s));
            break;
        }
        case ColliderType::Sphere:
            leaf.shape = own(new btSphereShape(c.Sphere().Radius * s));
            leaf.offset.setOrigin(ToBt(c.Sphere().Center * s));
            break;
        case ColliderType::Capsule: {
            const CapsuleGeometry& g = c.Capsule();
            const float3 axis = g.Vertex1 - g.Vertex0;
            const float height = glm::length(axis);
            if (height < 1e-6f) {
                leaf.shape = own(new btSphereShape(g.Radius * s));
            } else {
                // Bullet's capsule runs along Y, and its height counts only the stretch between
                // the cap centres: radius 0.5 with ends 2 apart is 3 long overall.
                leaf.shape = own(new btCapsuleShape(g.Radius * s, height * s));
                leaf.offset.setRotation(ToBt(RotationFromYTo(axis)));
            }
            leaf.offset.setOrigin(ToBt((g.Vertex0 + g.Vertex1) * 0.5f * s));
            break;
        }
        case ColliderType::ConvexHull: {
            auto* hull = new btConvexHullShape();
            // false puts off the bounds until recalcLocalAabb, which runs once, after the margin
            // is set, because the cached bounds include the margin.
            for (const float3& p : c.Points()) hull->addPoint(ToBt(p * s), false);
            hull->setMargin(0.0f);
            hull->recalcLocalAabb();
            leaf.shape = own(hull);
            break;
        }
        case ColliderType::Mesh: {
            if (unscaled) {
                // The tree is built once; scaled bodies view it through a scaling shape.
                auto* base = static_cast<btBvhTriangleMeshShape*>(unscaled->Root);
                // The cast relies on an unscaled mesh having no offset, which makes its Root the
                // bare triangle mesh shape and not a wrapper.
                leaf.shape = own(new btScaledBvhTriangleMeshShape(base, btVector3(s, s, s)));
                break;
            }
            // s is not applied here: meshes get this far only from Finish, at scale 1, as
            // BuildShape passes the unscaled shape for them.
            auto arrays = std::make_shared<MeshArrays>();
            for (const float3& v : c.Points()) arrays->vertices.insert(arrays->vertices.end(), {v.x, v.y, v.z});
            arrays->indices = c.Triangles();
            arrays->array = std::make_unique<btTriangleIndexVertexArray>(
                int(arrays->indices.size() / 3), arrays->indices.data(), int(3 * sizeof(int32_t)),
                int(c.Points().size()), arrays->vertices.data(), int(3 * sizeof(float)));
            leaf.shape = own(new btBvhTriangleMeshShape(arrays->array.get(), true));
            out.Extra = arrays;
            break;
        }
        case ColliderType::Terrain: {
            const TerrainGeometry& t = c.Terrain();
            const auto [lo, hi] = std::minmax_element(t.Heights.begin(), t.Heights.end());
            const float minH = *lo;
            // Flat ground would give an empty height range, so the top is lifted a little.
            const float maxH = std::max(*hi, *lo + 1e-4f);
            // Bullet reads the heights in place, so the collider must outlive this shape. The 1
            // makes Y the up axis.
            auto* field = new btHeightfieldTerrainShape(t.SizeX, t.SizeZ, t.Heights.data(), minH, maxH, 1, false);
            field->setLocalScaling(ToBt(t.Scale * s));
            leaf.shape = own(field);
            // Bullet centres a heightfield on its bounds; the collider's origin is sample (0, 0) at height 0.
            const float3 centre(float(t.SizeX - 1) * 0.5f * t.Scale.x, (minH + maxH) * 0.5f * t.Scale.y,
                                float(t.SizeZ - 1) * 0.5f * t.Scale.z);
            // With SizeX 5 and Scale.x 2 the centre lies at x = 4 * 0.5 * 2 = 4, which puts sample
            // 0 back on x = 0.
            leaf.offset.setOrigin(ToBt(centre * s));
            break;
        }
        case ColliderType::Compound:
            break;
    }
    return leaf;
}

// Root is the shape of the whole collider. Primitive and PrimitiveOffset describe the bare leaf
// under any wrapper and are not set here for a compound.
std::shared_ptr<ColliderShape> Build(const Collider& c, float s, const ColliderShape* unscaled) {
    auto out = std::make_shared<ColliderShape>();
    if (c.IsCompound()) {
        std::vector<std::pair<btCollisionShape*, btTransform>> parts;
        for (int i = 0; i < c.ChildCount(); ++i) {
            const Collider::Child& child = c.ChildAt(i);
            const Leaf leaf = BuildLeaf(*child.Shape, s, *out, nullptr);
            BodyTransform local = child.Local;
            local.Position *= s;
            // Reads right to left: shape to child, then child to compound. At scale 2 a sphere
            // centred at x = 1 in an unrotated child at x = 3 lands at 2 + 6 = 8.
            parts.emplace_back(leaf.shape, ToBt(local) * leaf.offset);
        }
        auto* compound = new btCompoundShape(true, c.ChildCount());
        // Children go in by index, so a part's index in the Bullet compound is also its index in
        // the collider's child list.
        for (const auto& [shape, at] : parts) compound->addChildShape(at, shape);
        out->Owned.emplace_back(compound);
        out->Root = compound;
        return out;
    }
    const Leaf leaf = BuildLeaf(c, s, *out, unscaled);
    out->Primitive = leaf.shape;
    out->PrimitiveOffset = FromBt(leaf.offset);
    // Bullet's primitives carry no position of their own, so a moved or turned leaf needs a
    // one-child compound to hold the offset. A sphere at the origin goes in bare, one at (0, 2, 0)
    // is wrapped.
    if (IsIdentity(leaf.offset)) {
        out->Root = leaf.shape;
    } else {
        auto* wrapper = new btCompoundShape(false, 1);
        wrapper->addChildShape(leaf.offset, leaf.shape);
        out->Owned.emplace_back(wrapper);
        out->Root = wrapper;
    }
    return out;
}

void Expand(float3& lo, float3& hi, const float3& p) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
}

}  // namespace

bool Collider::IsConvex() const {
    return type_ == ColliderType::Box || type_ == ColliderType::Sphere || type_ == ColliderType::Capsule ||
           type_ == ColliderType::ConvexHull;
}

// The empty key names a simple collider itself, and a child key names a compound's part; a
// mismatch gives null. The pointer is borrowed from this collider.
const Collider* Collider::Leaf(ColliderKey key) const {
    if (!IsCompound()) return key.IsEmpty() ? this : nullptr;
    if (key.IsEmpty() || key.Value >= children_.size()) return nullptr;
    return children_[key.Value].Shape.get();
}

// A key that names no child gives the identity, so use Leaf to tell whether a key is good. The
// pose is at scale 1.
BodyTransform Collider::LeafTransform(ColliderKey key) const {
    if (IsCompound() && !key.IsEmpty() && key.Value < children_.size()) return children_[key.Value].Local;
    return {};
}

// A simple collider answers with the empty key whatever the index, which is the key Leaf accepts
// for it.
ColliderKey Collider::KeyOfPart(int childIndex) const {
    if (!IsCompound() || childIndex < 0 || size_t(childIndex) >= children_.size()) return ColliderKey::Empty();
    return ColliderKey::Child(uint32_t(childIndex));
}

// Near scale 1 callers share the shape built by Finish; any other scale builds a new one on each
// call.
std::shared_ptr<const ColliderShape> Collider::BuildShape(float scale) const {
    if (std::abs(scale - 1.0f) < 1e-6f) return shape_;
    auto built = Build(*this, scale, type_ == ColliderType::Mesh ? shape_.get() : nullptr);
    if (type_ == ColliderType::Mesh) {
        // The scaling shape points into the unscaled tree: keep it alive with the scaled one.
        built->Extra = std::shared_ptr<void>(std::const_pointer_cast<ColliderShape>(shape_), shape_->Root);
    }
    return built;
}

// Must be called last, once the type, geometry, filter and material, or the children, are in
// place, since it reads them. The bounds are at scale 1.
void Collider::Finish() {
    float3 lo(std::numeric_limits<float>::max());
    float3 hi(-std::numeric_limits<float>::max());
    switch (type_) {
        case ColliderType::Box: {
            const float3 h = box_.Size * 0.5f;
            // The bits of i pick the signs: 5 is binary 101, so +x, -y, +z. Turning every corner
            // makes the bounds cover a rotated box.
            for (int i = 0; i < 8; ++i) {
                const float3 corner((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
                Expand(lo, hi, box_.Center + box_.Orientation * corner);
            }
            break;
        }
        case ColliderType::Sphere:
            lo = sphere_.Center - float3(sphere_.Radius);
            hi = sphere_.Center + float3(sphere_.Radius);
            break;
        case ColliderType::Capsule:
            lo = glm::min(capsule_.Vertex0, capsule_.Vertex1) - float3(capsule_.Radius);
            hi = glm::max(capsule_.Vertex0, capsule_.Vertex1) + float3(capsule_.Radius);
            break;
        case ColliderType::ConvexHull:
        case ColliderType::Mesh:
            for (const float3& p : points_) Expand(lo, hi, p);
            break;
        case ColliderType::Terrain: {
            const auto [a, b] = std::minmax_element(terrain_.Heights.begin(), terrain_.Heights.end());
            lo = float3(0.0f, *a * terrain_.Scale.y, 0.0f);
            hi = float3(float(terrain_.SizeX - 1) * terrain_.Scale.x, *b * terrain_.Scale.y, float(terrain_.SizeZ - 1) * terrain_.Scale.z);
            Expand(lo, hi, hi);
            lo = glm::min(lo, hi);
            break;
        }
        case ColliderType::Compound:
            // front() exists because CreateCompound refuses an empty list. The compound's own
            // material is its first child's.
            filter_ = children_.front().Shape->Filter();
            material_ = children_.front().Shape->Material();
            for (const Child& child : children_) {
                filter_ = CollisionFilter::CreateUnion(filter_, child.Shape->Filter());
                raisesEvents_ = raisesEvents_ || child.Shape->RaisesEvents();
                const float3 clo = child.Shape->BoundsMin();
                const float3 chi = child.Shape->BoundsMax();
                // The corners of the child's box are turned, not its surface, so the result may be
                // loose: a unit sphere turned 45 degrees about Y reaches 1.41 in x and z instead
                // of 1.
                for (int i = 0; i < 8; ++i) {
                    const float3 corner((i & 1) ? chi.x : clo.x, (i & 2) ? chi.y : clo.y, (i & 4) ? chi.z : clo.z);
                    Expand(lo, hi, child.Local.TransformPoint(corner));
                }
            }
            break;
    }
    // A compound already has this from its children, and the material it took from the first one
    // must not overwrite it.
    if (type_ != ColliderType::Compound) {
        raisesEvents_ = material_.CollisionResponse == CollisionResponsePolicy::RaiseTriggerEvents ||
                        material_.CollisionResponse == CollisionResponsePolicy::CollideRaiseCollisionEvents;
    }
    boundsMin_ = lo;
    boundsMax_ = hi;
    shape_ = Build(*this, 1.0f, nullptr);
}

Collider::Result Collider::CreateBox(const BoxGeometry& box, CollisionFilter filter, PhysicsMaterial material, Error* error) {
    if (!IsFinite(box.Center)) return Fail(error, "center", "the box centre is not a finite vector");
    if (!IsFinite(box.Orientation) || glm::length(box.Orientation) < 1e-6f)
        return Fail(error, "orientation", "the box orientation is not a finite rotation");
    if (!IsFinite(box.Size) || box.Size.x <= 0.0f || box.Size.y <= 0.0f || box.Size.z <= 0.0f)
        return Fail(error, "size", "the box size must be finite and above zero on every axis");
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::Box;
    c->filter_ = filter;
    c->material_ = material;
    c->box_ = box;
    c->box_.Orientation = glm::normalize(box.Orientation);
    c->Finish();
    return c;
}

Collider::Result Collider::CreateSphere(const SphereGeometry& sphere, CollisionFilter filter, PhysicsMaterial material, Error* error) {
    if (!IsFinite(sphere.Center)) return Fail(error, "center", "the sphere centre is not a finite vector");
    // NaN <= 0 is false, so the finite test has to catch it.
    if (!IsFinite(sphere.Radius) || sphere.Radius <= 0.0f)
        return Fail(error, "radius", "the sphere radius must be finite and above zero");
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::Sphere;
    c->filter_ = filter;
    c->material_ = material;
    c->sphere_ = sphere;
    c->Finish();
    return c;
}

Collider::Result Collider::CreateCapsule(const CapsuleGeometry& capsule, CollisionFilter filter, PhysicsMaterial material, Error* error) {
    if (!IsFinite(capsule.Vertex0)) return Fail(error, "vertex0", "the capsule end is not a finite vector");
    if (!IsFinite(capsule.Vertex1)) return Fail(error, "vertex1", "the capsule end is not a finite vector");
    if (!IsFinite(capsule.Radius) || capsule.Radius <= 0.0f)
        return Fail(error, "radius", "the capsule radius must be finite and above zero");
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::Capsule;
    c->filter_ = filter;
    c->material_ = material;
    c->capsule_ = capsule;
    c->Finish();
    return c;
}

Collider::Result Collider::CreateConvexHull(std::span<const float3> points, CollisionFilter filter, PhysicsMaterial material, Error* error) {
    for (size_t i = 0; i < points.size(); ++i) {
        if (!IsFinite(points[i])) return Fail(error, "points[" + std::to_string(i) + "]", "the point is not a finite vector");
    }
    if (points.size() < 4) return Fail(error, "points", "a convex hull needs at least four points");
    // Some point must stand off the plane of the widest triangle, or the hull has no volume.
    const float3 a = points[0];
    // b is the point farthest from a, and the longest cross product picks the widest triangle on
    // that edge. For (0, 0, 0), (2, 0, 0), (0, 1, 0), (0, 0, 1), b is (2, 0, 0), n is (0, 0, 2)
    // and the last point stands 1 off the plane, so the hull passes.
    size_t bi = 1;
    for (size_t i = 1; i < points.size(); ++i) {
        if (glm::length(points[i] - a) > glm::length(points[bi] - a)) bi = i;
    }
    const float3 b = points[bi];
    float3 n(0.0f);
    for (const float3& p : points) {
        const float3 candidate = glm::cross(b - a, p - a);
        if (glm::length(candidate) > glm::length(n)) n = candidate;
    }
    float depth = 0.0f;
    // When all points share a line, n stays near zero: normalize is skipped, and depth 0 is
    // refused below.
    if (glm::length(n) > 1e-12f) {
        const float3 unit = glm::normalize(n);
        for (const float3& p : points) depth = std::max(depth, std::abs(glm::dot(p - a, unit)));
    }
    if (depth < 1e-5f) return Fail(error, "points", "the hull's points lie in one plane or one line: it has no volume");
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::ConvexHull;
    c->filter_ = filter;
    c->material_ = material;
    c->points_.assign(points.begin(), points.end());
    c->Finish();
    return c;
}

Collider::Result Collider::CreateMesh(std::span<const float3> vertices, std::span<const int32_t> triangles, CollisionFilter filter,
                                      PhysicsMaterial material, Error* error) {
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (!IsFinite(vertices[i])) return Fail(error, "vertices[" + std::to_string(i) + "]", "the vertex is not a finite vector");
    }
    if (triangles.empty() || triangles.size() % 3 != 0)
        return Fail(error, "triangles", "expected a non-empty list of index triples");
    std::vector<int32_t> kept;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        for (size_t k = 0; k < 3; ++k) {
            // Indices are checked before the area is worked out, which reads the vertices through
            // them.
            if (triangles[t + k] < 0 || size_t(triangles[t + k]) >= vertices.size())
                return Fail(error, "triangles[" + std::to_string(t + k) + "]", "index " + std::to_string(triangles[t + k]) + " names no vertex");
        }
        const float3& p0 = vertices[size_t(triangles[t])];
        const float3 area = glm::cross(vertices[size_t(triangles[t + 1])] - p0, vertices[size_t(triangles[t + 2])] - p0);
        // Half the cross product's length is the area: legs of 0.0001 give 5e-9 and the triangle
        // goes, legs of 0.001 give 5e-7 and it stays. A dropped triangle shifts the numbers of
        // those after it.
        if (glm::length(area) * 0.5f > kMinTriangleArea) kept.insert(kept.end(), triangles.begin() + long(t), triangles.begin() + long(t) + 3);
    }
    if (kept.empty()) return Fail(error, "triangles", "the mesh has no triangle of non-zero area");
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::Mesh;
    c->filter_ = filter;
    c->material_ = material;
    // Every vertex stays, even an unused one, so the kept indices need no renumbering; the bounds
    // cover them all too.
    c->points_.assign(vertices.begin(), vertices.end());
    c->triangles_ = std::move(kept);
    c->Finish();
    return c;
}

Collider::Result Collider::CreateTerrain(TerrainGeometry terrain, CollisionFilter filter, PhysicsMaterial material, Error* error) {
    // Together with the count below this makes sure there are heights, as the minmax_element
    // results are dereferenced unchecked.
    if (terrain.SizeX < 2 || terrain.SizeZ < 2) return Fail(error, "resolution", "a terrain needs at least 2 by 2 samples");
    if (terrain.Heights.size() != size_t(terrain.SizeX) * size_t(terrain.SizeZ))
        return Fail(error, "heights", "expected " + std::to_string(size_t(terrain.SizeX) * size_t(terrain.SizeZ)) + " heights, found " +
                                          std::to_string(terrain.Heights.size()));
    for (size_t i = 0; i < terrain.Heights.size(); ++i) {
        if (!IsFinite(terrain.Heights[i])) return Fail(error, "heights[" + std::to_string(i) + "]", "the height is not finite");
    }
    if (!IsFinite(terrain.Scale) || terrain.Scale.x <= 0.0f || terrain.Scale.y <= 0.0f || terrain.Scale.z <= 0.0f)
        return Fail(error, "scale", "the terrain scale must be finite and above zero on every axis");
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::Terrain;
    c->filter_ = filter;
    c->material_ = material;
    c->terrain_ = std::move(terrain);
    c->Finish();
    return c;
}

// Takes the list by value, so the rotations are normalized in its own copy before that moves into
// the collider. Only convex children pass, which keeps compounds one level deep.
Collider::Result Collider::CreateCompound(std::vector<Child> children, Error* error) {
    if (children.empty()) return Fail(error, "children", "a compound needs at least one child");
    for (size_t i = 0; i < children.size(); ++i) {
        const std::string field = "children[" + std::to_string(i) + "]";
        if (!children[i].Shape) return Fail(error, field, "the child has no collider");
        if (!children[i].Shape->IsConvex()) return Fail(error, field, "compound children must be convex");
        if (!IsFinite(children[i].Local.Position) || !IsFinite(children[i].Local.Rotation))
            return Fail(error, field, "the child's pose is not finite");
        children[i].Local.Rotation = glm::normalize(children[i].Local.Rotation);
    }
    auto c = std::shared_ptr<Collider>(new Collider());
    c->type_ = ColliderType::Compound;
    c->children_ = std::move(children);
    c->Finish();
    return c;
}

}  // namespace bm
