// View frustum as six inward-facing planes and the visibility tests culling uses. Pure math.
#pragma once

#include "engine/render/Aabb.h"

#include <array>
#include <cstdint>

namespace bm {

// Points with Dot(Normal, p) + Distance >= 0 lie on the inner side.
struct FrustumPlane {
    float3 Normal{0.0f, 0.0f, 1.0f};
    float Distance = 0.0f;

    float SignedDistance(const float3& point) const { return math::dot(Normal, point) + Distance; }
};

enum class FrustumTest : uint8_t {
    Outside = 0,
    Inside = 1,
    Intersecting = 2,
};

class Frustum {
public:
    // Order of the planes: left, right, bottom, top, near, far.
    std::array<FrustumPlane, 6> Planes{};

    // From a combined projection * view matrix whose clip space has depth -w..w (OpenGL). The
    // planes come out normalised, so distances are in world units.
    static Frustum FromViewProjection(const float4x4& viewProjection);

    bool ContainsPoint(const float3& point, float margin = 0.0f) const;
    // Outside when all corners lie behind one plane (conservative: a box near a frustum corner can
    // report Intersecting while outside, never the reverse). `margin` grows the frustum on every side.
    FrustumTest TestAabb(const Aabb& box, float margin = 0.0f) const;
    bool IsVisible(const Aabb& box) const { return TestAabb(box) != FrustumTest::Outside; }
};

}  // namespace bm
