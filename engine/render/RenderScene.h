// What one frame draws, as plain data: mesh instances, billboards, lines and beams, and the
// environment (sun, ambient, fog, sky). The game's presentation systems fill it each frame; the
// renderer keeps nothing of it between frames.
#pragma once

#include "engine/render/Aabb.h"
#include "engine/render/MaterialProperties.h"
#include "engine/render/RenderHandles.h"

#include <cstdint>
#include <vector>

namespace bm {

struct MeshInstance {
    MeshHandle Mesh;
    MaterialHandle Material;
    // Drawn exactly as given: the entity's LocalToWorld, which already holds any
    // PostTransformMatrix (non-uniform scale and shear are fine).
    float4x4 LocalToWorld{1.0f};
    // In the mesh's own space; culling transforms it by LocalToWorld. An empty box (Min == Max == 0)
    // takes the mesh's own bounds.
    Aabb LocalBounds;
    MaterialPropertyBlock Properties;
    // Skinned draws name JointCount matrices starting at FirstJoint in RenderScene::JointMatrices,
    // each taking a vertex from the mesh's bind space to the instance's local space.
    uint32_t FirstJoint = 0;
    uint32_t JointCount = 0;
    bool RenderEnabled = true;
    bool CastShadows = true;
    bool ReceiveShadows = true;
};

enum class BlendMode : uint8_t {
    Alpha,
    Additive,
};

// A camera-facing quad (a particle or a sprite), centred on Position.
struct Billboard {
    float3 Position{0.0f};
    float2 Size{1.0f};
    float Rotation = 0.0f;  // radians, about the view axis
    float4 Color{1.0f};
    TextureHandle Texture;
    BlendMode Blend = BlendMode::Alpha;
};

// A segment. Width 0 draws a one-pixel line; a positive width draws a camera-facing ribbon of
// that many world units (a beam or a tracer), its width going from Width to EndWidth.
struct LineSegment {
    float3 From{0.0f};
    float3 To{0.0f};
    float4 Color{1.0f};
    float4 EndColor{1.0f};
    float Width = 0.0f;
    float EndWidth = 0.0f;
    BlendMode Blend = BlendMode::Alpha;
};

struct DirectionalLight {
    // The light shines along this rotation's forward axis (+Z).
    quaternion Rotation = quaternion::Euler(math::radians(50.0f), math::radians(-30.0f), 0.0f);
    float4 Color{1.0f, 0.96f, 0.9f, 1.0f};
    float Intensity = 1.0f;
    bool CastShadows = true;
    // Half the side of the square the shadow map covers, centred in front of the camera.
    float ShadowExtent = 40.0f;
};

struct FogSettings {
    bool Enabled = true;
    float4 Color{0.62f, 0.7f, 0.8f, 1.0f};
    float Start = 60.0f;
    float End = 400.0f;
};

// Two vertical gradients (zenith to horizon colour) mixed by Blend: 0 shows the first, 1 the second.
struct SkySettings {
    float4 ZenithA{0.02f, 0.03f, 0.08f, 1.0f};
    float4 HorizonA{0.10f, 0.10f, 0.18f, 1.0f};
    float4 ZenithB{0.18f, 0.42f, 0.85f, 1.0f};
    float4 HorizonB{0.70f, 0.80f, 0.92f, 1.0f};
    float4 Ground{0.25f, 0.24f, 0.22f, 1.0f};
    float Blend = 1.0f;
};

struct RenderEnvironment {
    DirectionalLight Sun;
    float4 Ambient{0.28f, 0.30f, 0.34f, 1.0f};
    FogSettings Fog;
    SkySettings Sky;
};

struct RenderScene {
    std::vector<MeshInstance> Meshes;
    std::vector<float4x4> JointMatrices;
    std::vector<Billboard> Billboards;
    std::vector<LineSegment> Lines;
    RenderEnvironment Environment;

    void Clear() {
        Meshes.clear();
        JointMatrices.clear();
        Billboards.clear();
        Lines.clear();
    }
};

}  // namespace bm
