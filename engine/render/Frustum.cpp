// Plane extraction from a view-projection matrix and the box and point tests.
#include "engine/render/Frustum.h"

namespace bm {

namespace {

FrustumPlane Normalised(const float4& p) {
    const float3 n(p);
    const float len = math::length(n);
    if (len <= 0.0f) return FrustumPlane{float3(0.0f), 0.0f};
    return FrustumPlane{n / len, p.w / len};
}

}  // namespace

Frustum Frustum::FromViewProjection(const float4x4& m) {
    // Rows of the matrix; GLM stores columns, so row r is (m[0][r], m[1][r], m[2][r], m[3][r]).
    const auto row = [&m](int r) { return float4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const float4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    f.Planes[0] = Normalised(r3 + r0);
    f.Planes[1] = Normalised(r3 - r0);
    f.Planes[2] = Normalised(r3 + r1);
    f.Planes[3] = Normalised(r3 - r1);
    f.Planes[4] = Normalised(r3 + r2);
    f.Planes[5] = Normalised(r3 - r2);
    return f;
}

bool Frustum::ContainsPoint(const float3& point, float margin) const {
    for (const FrustumPlane& plane : Planes) {
        if (plane.SignedDistance(point) < -margin) return false;
    }
    return true;
}

FrustumTest Frustum::TestAabb(const Aabb& box, float margin) const {
    const std::array<float3, 8> corners = box.Corners();
    bool allInside = true;
    for (const FrustumPlane& plane : Planes) {
        int behind = 0;
        for (const float3& c : corners) {
            if (plane.SignedDistance(c) <= -margin) ++behind;
        }
        if (behind == 8) return FrustumTest::Outside;
        if (behind > 0) allInside = false;
    }
    return allInside ? FrustumTest::Inside : FrustumTest::Intersecting;
}

}  // namespace bm
