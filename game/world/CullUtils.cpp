// Point and box tests against the six planes of a frustum.
#include "game/world/CullUtils.h"

namespace game {

// Classifies a box against six frustum planes by testing its eight corners. TestFrustumAABB first
// looks for one plane that has all corners behind it, then for a corner that fails the point test.
// The margin shifts each plane outward: with range 1, a point at distance -0.5 still counts as
// inside and one at -1.5 does not.
bool CullUtils::IsPointInsideFrustum(const Planes& planes, const bm::float3& point, float range) {
    for (const bm::float4& plane : planes) {
        if (SignedDistance(plane, point) < -range) return false;
    }
    return true;
}

bool CullUtils::IsBehindPlaneAABBWithRange(const bm::float4& plane, const Corners& corners, float range) {
    for (const bm::float3& corner : corners) {
        if (SignedDistance(plane, corner) > -range) return false;
    }
    return true;
}

uint8_t CullUtils::TestFrustumAABB(const Planes& planes, const BoundingBox& bbox, const bm::float3& position, float range) {
    const bm::float3 lo = bbox.Min + position;
    const bm::float3 hi = bbox.Max + position;
    const Corners corners = {bm::float3(lo.x, lo.y, lo.z), bm::float3(hi.x, lo.y, lo.z), bm::float3(lo.x, hi.y, lo.z),
                             bm::float3(hi.x, hi.y, lo.z), bm::float3(lo.x, lo.y, hi.z), bm::float3(hi.x, lo.y, hi.z),
                             bm::float3(lo.x, hi.y, hi.z), bm::float3(hi.x, hi.y, hi.z)};
    // A single plane with the whole box behind it proves the box outside. A box beyond the frustum
    // but not wholly behind one plane passes this test and is reported as intersecting.
    for (const bm::float4& plane : planes) {
        if (IsBehindPlaneAABBWithRange(plane, corners, range)) return kOutside;
    }
    for (const bm::float3& corner : corners) {
        if (!IsPointInsideFrustum(planes, corner, range)) return kIntersecting;
    }
    return kInside;
}

}  // namespace game
