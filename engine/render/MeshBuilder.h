// Builds meshes from primitives (box, sphere, capsule, cylinder, plane) and from other mesh data,
// each part placed, coloured and bound to one skinning joint. Characters and weapons are made
// this way, so the game needs no binary art.
#pragma once

#include "engine/render/MeshData.h"

namespace bm {

struct MeshPart {
    float3 Position{0.0f};
    quaternion Rotation = quaternion::identity();
    float4 Color{1.0f};
    uint8_t Joint = 0;  // every vertex of the part follows this joint with weight 1
};

class MeshBuilder {
public:
    // Centred on the part's origin.
    MeshBuilder& Box(const float3& size, const MeshPart& part = {});
    MeshBuilder& Sphere(float radius, const MeshPart& part = {}, int segments = 24, int rings = 16);
    // Along the part's Y axis, `height` end to end (hemispheres included), centred.
    MeshBuilder& Capsule(float radius, float height, const MeshPart& part = {}, int segments = 24, int rings = 16);
    MeshBuilder& Cylinder(float radius, float height, const MeshPart& part = {}, int segments = 24);
    // In the part's XZ plane facing +Y, `size` along X and Z, split into `subdivisions` squared quads.
    MeshBuilder& Plane(const float2& size, const MeshPart& part = {}, int subdivisions = 1);
    // Another mesh moved by the part; its colours are multiplied by the part's, its skinning kept.
    MeshBuilder& Append(const MeshData& mesh, const MeshPart& part = {});

    const MeshData& Data() const { return mesh_; }
    MeshData Build() { return std::move(mesh_); }

private:
    uint32_t AddVertex(const MeshPart& part, const float3& position, const float3& normal, const float2& uv);
    // Orders the three so that the triangle's winding faces the way its vertex normals point.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // A sphere whose upper half is raised and lower half lowered by `halfLength` (a capsule when > 0).
    void Stretched(float radius, float halfLength, const MeshPart& part, int segments, int rings);

    MeshData mesh_;
};

}  // namespace bm
