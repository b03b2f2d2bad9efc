// The camera the renderer draws from: a pose, a vertical field of view and clip distances. The
// game moves the one its renderer publishes (Renderer::MainCamera) once per presented frame.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Frustum.h"

namespace bm {

struct RenderCamera {
    float3 Position{0.0f};
    quaternion Rotation = quaternion::identity();
    float VerticalFieldOfView = 60.0f;  // degrees
    float NearClip = 0.1f;
    float FarClip = 1000.0f;

    // World to camera space: x right, y up, z forward.
    float4x4 View() const;
    // Camera space to OpenGL clip space; `aspect` is width / height. Degenerate inputs (a field of
    // view outside (0, 180), an empty clip range, a zero aspect) are clamped to usable values.
    float4x4 Projection(float aspect) const;
    float4x4 ViewProjection(float aspect) const { return Projection(aspect) * View(); }
    Frustum ViewFrustum(float aspect) const { return Frustum::FromViewProjection(ViewProjection(aspect)); }
};

}  // namespace bm
