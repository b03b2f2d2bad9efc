// Frustum tests against planes (normal in xyz, distance in w; inside where normal · p + w ≥ 0),
// with a margin that widens the frustum on every side. A utility for culling experiments.
#pragma once

#include "engine/math/Math.h"
#include "game/world/BoundingBox.h"

#include <array>
#include <cstdint>

namespace game {

class CullUtils {
public:
    static constexpr uint8_t kOutside = 0;
    static constexpr uint8_t kInside = 1;
    static constexpr uint8_t kIntersecting = 2;

    using Planes = std::array<bm::float4, 6>;
    using Corners = std::array<bm::float3, 8>;

    static float SignedDistance(const bm::float4& plane, const bm::float3& point) {
        return bm::math::dot(bm::float3(plane), point) + plane.w;
    }
    static bool IsPointInsideFrustum(const Planes& planes, const bm::float3& point, float range);
    static bool IsBehindPlaneAABBWithRange(const bm::float4& plane, const Corners& corners, float range);
    // kOutside, kInside or kIntersecting for `bbox` moved by `position`.
    static uint8_t TestFrustumAABB(const Planes& planes, const BoundingBox& bbox, const bm::float3& position, float range);
};

}  // namespace game
