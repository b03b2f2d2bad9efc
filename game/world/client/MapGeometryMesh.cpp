// Meshes of collision shapes and the palette of map surfaces.
#include "game/world/client/MapGeometryMesh.h"

#include "engine/physics/Collider.h"
#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace game {

namespace {

// Turns a collision shape into a drawable mesh and, separately, sorts shapes into surface kinds
// with a colour for each. Build hands the shape to AppendLeaf, which switches on its type and
// calls itself for the children of a compound, passing the combined pose down. Boxes, spheres and
// capsules go to the mesh builder's own primitives, while terrain and triangle meshes are
// assembled here vertex by vertex. SurfaceOf judges by type and box size alone and does not need
// the mesh.
bm::quaternion ToBm(const glm::quat& q) { return bm::quaternion(q.x, q.y, q.z, q.w); }

// Gives the rotation that takes +Y to a unit direction, with s and c as the sine and cosine of the
// angle. For (1, 0, 0) the axis is (0, 0, -1), s = 1 and c = 0, a quarter turn.
bm::quaternion AlongY(const bm::float3& direction) {
    const bm::float3 up(0.0f, 1.0f, 0.0f);
    const bm::float3 axis = bm::math::cross(up, direction);
    const float s = bm::math::length(axis);
    const float c = bm::math::dot(up, direction);
    // Along the Y axis the cross product vanishes and cannot be divided by its length; straight
    // down takes a half turn about X instead.
    if (s < 1e-6f) return c > 0.0f ? bm::quaternion::identity() : bm::quaternion::RotateX(bm::math::PI);
    return bm::quaternion::AxisAngle(axis / s, std::atan2(s, c));
}

void AddTriangle(bm::MeshData& mesh, uint32_t a, uint32_t b, uint32_t c) {
    const bm::float3 pa = mesh.Vertices[a].Position, pb = mesh.Vertices[b].Position, pc = mesh.Vertices[c].Position;
    const bm::float3 n = bm::math::cross(pb - pa, pc - pa);
    // Triangles without area are left out; their vertices stay in the mesh, so indices already
    // given out remain valid.
    if (bm::math::lengthsq(n) <= 0.0f) return;
    mesh.Indices.insert(mesh.Indices.end(), {a, b, c});
}

bm::MeshData Terrain(const bm::TerrainGeometry& t) {
    bm::MeshData mesh;
    if (t.SizeX < 2 || t.SizeZ < 2 || t.Heights.size() < static_cast<size_t>(t.SizeX) * static_cast<size_t>(t.SizeZ)) return mesh;
    // Samples are stored row by row along x: in a grid 5 wide, (2, 1) is element 1 × 5 + 2 = 7.
    const auto height = [&](int i, int j) { return t.Heights[static_cast<size_t>(j) * static_cast<size_t>(t.SizeX) + static_cast<size_t>(i)] * t.Scale.y; };
    for (int j = 0; j < t.SizeZ; ++j) {
        for (int i = 0; i < t.SizeX; ++i) {
            bm::MeshVertex v;
            v.Position = {static_cast<float>(i) * t.Scale.x, height(i, j), static_cast<float>(j) * t.Scale.z};
            const float dx = height(std::min(i + 1, t.SizeX - 1), j) - height(std::max(i - 1, 0), j);
            const float dz = height(i, std::min(j + 1, t.SizeZ - 1)) - height(i, std::max(j - 1, 0));
            // The slope tilts the normal away from the rise: 2 units up across two 1-unit cells
            // along x gives (-1, 1, 0) before normalizing.
            v.Normal = bm::math::normalizesafe(bm::float3(-dx / (2.0f * t.Scale.x), 1.0f, -dz / (2.0f * t.Scale.z)), bm::float3(0, 1, 0));
            v.Uv = {static_cast<float>(i), static_cast<float>(j)};
            mesh.Vertices.push_back(v);
        }
    }
    const auto index = [&](int i, int j) { return static_cast<uint32_t>(j * t.SizeX + i); };
    // Cells lie between samples, so both loops stop one short: 3 by 3 samples make 4 cells and up
    // to 8 triangles.
    for (int j = 0; j + 1 < t.SizeZ; ++j) {
        for (int i = 0; i + 1 < t.SizeX; ++i) {
            // Wound so the face normal points up, as the primitive builder winds its faces.
            AddTriangle(mesh, index(i, j), index(i, j + 1), index(i + 1, j));
            AddTriangle(mesh, index(i + 1, j), index(i, j + 1), index(i + 1, j + 1));
        }
    }
    return mesh;
}

bm::MeshData TriangleMesh(const bm::Collider& collider) {
    bm::MeshData mesh;
    const auto& points = collider.Points();
    const auto& triangles = collider.Triangles();
    // Leftover indices that do not fill a triangle are ignored: 7 indices give 2 triangles.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const std::array<int32_t, 3> ids = {triangles[t], triangles[t + 1], triangles[t + 2]};
        bool valid = true;
        for (const int32_t id : ids) valid = valid && id >= 0 && static_cast<size_t>(id) < points.size();
        if (!valid) continue;
        const bm::float3 a = points[size_t(ids[0])], b = points[size_t(ids[1])], c = points[size_t(ids[2])];
        const bm::float3 normal = bm::math::normalizesafe(bm::math::cross(b - a, c - a), bm::float3(0, 1, 0));
        // Each triangle gets its own three vertices, because shared ones could not carry a
        // separate flat normal per face.
        const uint32_t first = static_cast<uint32_t>(mesh.Vertices.size());
        for (const bm::float3& p : {a, b, c}) {
            bm::MeshVertex v;
            v.Position = p;
            v.Normal = normal;
            mesh.Vertices.push_back(v);
        }
        AddTriangle(mesh, first, first + 1, first + 2);
    }
    return mesh;
}

void AppendLeaf(bm::MeshBuilder& builder, const bm::Collider& collider, const bm::MeshPart& at) {
    const auto place = [&](const bm::float3& position, const bm::quaternion& rotation) {
        // Parent rotation applies first to the offset, then the parent position is added: a child
        // at (0, 0, 1) under a parent at (10, 0, 0) turned 90 degrees about Y lands at (11, 0, 0).
        return bm::MeshPart{at.Position + bm::math::rotate(at.Rotation, position), bm::math::mul(at.Rotation, rotation), at.Color, 0};
    };
    switch (collider.Type()) {
        case bm::ColliderType::Box:
            builder.Box(collider.Box().Size, place(collider.Box().Center, ToBm(collider.Box().Orientation)));
            break;
        case bm::ColliderType::Sphere:
            builder.Sphere(collider.Sphere().Radius, place(collider.Sphere().Center, bm::quaternion::identity()), 16, 10);
            break;
        case bm::ColliderType::Capsule: {
            const bm::CapsuleGeometry& c = collider.Capsule();
            const bm::float3 axis = c.Vertex1 - c.Vertex0;
            const float length = bm::math::length(axis);
            const bm::quaternion rotation = length > 0.0f ? AlongY(axis / length) : bm::quaternion::identity();
            // The two vertices are the cap centres, so the full height adds a radius at each end:
            // 1 apart with radius 0.5 makes 2.
            builder.Capsule(c.Radius, length + 2.0f * c.Radius, place((c.Vertex0 + c.Vertex1) * 0.5f, rotation), 12, 8);
            break;
        }
        case bm::ColliderType::Terrain:
            builder.Append(Terrain(collider.Terrain()), at);
            break;
        case bm::ColliderType::Mesh:
            builder.Append(TriangleMesh(collider), at);
            break;
        case bm::ColliderType::Compound:
            for (int i = 0; i < collider.ChildCount(); ++i) {
                const bm::Collider::Child& child = collider.ChildAt(i);
                if (!child.Shape) continue;
                AppendLeaf(builder, *child.Shape, place(child.Local.Position, ToBm(child.Local.Rotation)));
            }
            break;
        case bm::ColliderType::ConvexHull:
            break;
    }
}

}  // namespace

bm::MeshData MapGeometryMesh::Build(const bm::Collider& collider) {
    bm::MeshBuilder builder;
    AppendLeaf(builder, collider, bm::MeshPart{});
    return builder.Build();
}

MapSurface MapGeometryMesh::SurfaceOf(const bm::Collider& collider) {
    switch (collider.Type()) {
        case bm::ColliderType::Terrain:
            return MapSurface::Ground;
        case bm::ColliderType::Capsule:
        case bm::ColliderType::Sphere:
        case bm::ColliderType::Compound:
            return MapSurface::Post;
        case bm::ColliderType::Box: {
            const bm::float3 size = collider.Box().Size;
            // The order of these tests decides overlaps: a 100 × 0.2 × 100 slab is a road although
            // it is also wide enough for ground, and an 80 × 5 × 80 block is ground, not a
            // building.
            if (size.y <= 0.25f && (size.x >= 8.0f || size.z >= 8.0f)) return MapSurface::Road;
            if (size.x >= 60.0f && size.z >= 60.0f) return MapSurface::Ground;
            if (size.y >= 2.5f) return MapSurface::Building;
            return MapSurface::Prop;
        }
        default:
            return MapSurface::Prop;
    }
}

bm::float4 MapGeometryMesh::ColorOf(MapSurface surface, uint32_t variant) {
    static constexpr std::array<bm::float4, 5> buildings = {
        bm::float4(0.82f, 0.74f, 0.62f, 1.0f), bm::float4(0.70f, 0.46f, 0.38f, 1.0f), bm::float4(0.58f, 0.64f, 0.72f, 1.0f),
        bm::float4(0.86f, 0.84f, 0.78f, 1.0f), bm::float4(0.52f, 0.56f, 0.48f, 1.0f)};
    switch (surface) {
        case MapSurface::Ground: return {0.42f, 0.56f, 0.30f, 1.0f};
        case MapSurface::Road: return {0.22f, 0.22f, 0.24f, 1.0f};
        // The variant wraps round the five colours, so 7 picks the one at index 2.
        case MapSurface::Building: return buildings[variant % buildings.size()];
        case MapSurface::Post: return {0.35f, 0.36f, 0.40f, 1.0f};
        case MapSurface::Prop: return {0.62f, 0.50f, 0.34f, 1.0f};
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

}  // namespace game
