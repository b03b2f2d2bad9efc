// Frustum tests: points and boxes against an axis-aligned box frustum, with and without margin.
#include "game/world/CullUtils.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// The cube -10..10 on every axis, planes facing inwards.
CullUtils::Planes Cube() {
    return {bm::float4(1, 0, 0, 10), bm::float4(-1, 0, 0, 10), bm::float4(0, 1, 0, 10),
            bm::float4(0, -1, 0, 10), bm::float4(0, 0, 1, 10), bm::float4(0, 0, -1, 10)};
}

TEST(CullUtilsTest, PointsInsideOutsideAndWithinTheMargin) {
    struct Case {
        bm::float3 point;
        float range;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, true},    {{10, 0, 0}, 0.0f, true},  {{10.5f, 0, 0}, 0.0f, false},
        {{10.5f, 0, 0}, 1.0f, true}, {{0, -12, 0}, 1.0f, false}, {{0, 0, 10.5f}, -1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CullUtils::IsPointInsideFrustum(Cube(), c.point, c.range), c.inside)
            << c.point.x << "," << c.point.y << "," << c.point.z << " range " << c.range;
    }
}

TEST(CullUtilsTest, BoxesAreInsideIntersectingOrOutside) {
    const BoundingBox unit{{-1, -1, -1}, {1, 1, 1}};
    struct Case {
        bm::float3 position;
        float range;
        uint8_t result;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, CullUtils::kInside},
        {{10, 0, 0}, 0.0f, CullUtils::kIntersecting},  // straddles the +x plane
        {{11.5f, 0, 0}, 0.0f, CullUtils::kOutside},     // wholly behind it
        {{11, 0, 0}, 0.0f, CullUtils::kOutside},        // touching from behind counts as behind
        {{11.5f, 0, 0}, 1.0f, CullUtils::kIntersecting},  // the margin reaches it
        {{10, 0, 0}, 2.0f, CullUtils::kInside},
        {{0, 0, -20}, 5.0f, CullUtils::kOutside},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CullUtils::TestFrustumAABB(Cube(), unit, c.position, c.range), c.result)
            << c.position.x << "," << c.position.y << "," << c.position.z << " range " << c.range;
    }
    // A box behind one plane only by its far corners is not outside.
    const CullUtils::Corners corners = {bm::float3(9, 0, 0), bm::float3(12, 0, 0), bm::float3(12, 1, 0), bm::float3(12, 0, 1),
                                        bm::float3(12, 1, 1), bm::float3(12, 2, 0), bm::float3(12, 0, 2), bm::float3(12, 2, 2)};
    EXPECT_FALSE(CullUtils::IsBehindPlaneAABBWithRange(Cube()[1], corners, 0.0f));
}

}  // namespace
}  // namespace game
