// View and projection matrices of the render camera (left-handed world, +Z forward).
#include "engine/render/RenderCamera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace bm {

// Builds the view matrix by inverting the camera's pose, and the projection from lens values first
// brought into range.
float4x4 RenderCamera::View() const {
    return math::inverse(math::RT(math::normalizesafe(Rotation), Position));
}

float4x4 RenderCamera::Projection(float aspect) const {
    // std::clamp would let NaN through, hence the separate test.
    const float fov = std::isfinite(VerticalFieldOfView) ? std::clamp(VerticalFieldOfView, 0.1f, 179.0f) : 60.0f;
    const float nearClip = std::isfinite(NearClip) ? std::max(NearClip, 1e-4f) : 0.1f;
    // Keeps far beyond near: for near 0.1 the least far is 0.1001 + 0.001 = 0.1011.
    const float farClip = std::isfinite(FarClip) ? std::max(FarClip, nearClip * 1.001f + 1e-3f) : 1000.0f;
    const float safeAspect = std::isfinite(aspect) && aspect > 1e-4f ? aspect : 1.0f;
    return glm::perspectiveLH_NO(math::radians(fov), safeAspect, nearClip, farClip);
}

}  // namespace bm
