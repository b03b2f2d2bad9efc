// A mesh on the CPU side: vertices (with optional skinning) and a triangle list. Content and the
// primitive builder fill it; Renderer::CreateMesh uploads it after Validate accepts it.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Aabb.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bm {

// Joints one skinned draw may use; the vertex shader holds this many matrices.
inline constexpr uint32_t MaxSkinJoints = 64;

struct MeshVertex {
    float3 Position{0.0f};
    float3 Normal{0.0f, 1.0f, 0.0f};
    float2 Uv{0.0f};
    float4 Color{1.0f};
    std::array<uint8_t, 4> Joints{0, 0, 0, 0};
    float4 Weights{1.0f, 0.0f, 0.0f, 0.0f};
};

struct MeshData {
    std::vector<MeshVertex> Vertices;
    std::vector<uint32_t> Indices;  // three per triangle

    size_t TriangleCount() const { return Indices.size() / 3; }
    Aabb Bounds() const;
    // Empty when the mesh can be drawn; otherwise what is wrong with it (an index past the
    // vertices, a partial triangle, a non-finite position, a joint past MaxSkinJoints).
    std::string Validate() const;
};

}  // namespace bm
