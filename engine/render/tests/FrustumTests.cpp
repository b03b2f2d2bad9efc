// Frustum planes, box and point tests, and the camera's projection orientation (no GL).
#include "engine/render/Frustum.h"
#include "engine/render/RenderCamera.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// A camera at the origin looking along +Z with a 90 degree vertical field of view, square
// aspect, clip range 1..100: the side planes are x = +-z and y = +-z.
Frustum UnitFrustum() {
    // Half of 90 degrees has a tangent of 1, so at depth z the view reaches exactly z to each
    // side, and the expected results can be worked out by hand.
    RenderCamera camera;
    camera.VerticalFieldOfView = 90.0f;
    camera.NearClip = 1.0f;
    camera.FarClip = 100.0f;
    return camera.ViewFrustum(1.0f);
}

// The second argument is half the side: BoxAt({0, 0, 10}, 1) spans z 9..11.
Aabb BoxAt(const float3& center, float half) {
    return Aabb{center - float3(half), center + float3(half)};
}

// A point's distance to the left plane is (x + z) / sqrt(2), negative outside. The box at x = -14
// comes nearest at (-13, 11), about -1.4, so it is Outside. For the small box at x = -12 the
// corners run from about -1.56 to -1.27: a margin of 1.0 reaches none of them, while 1.5 reaches
// the nearest but not the farthest, hence Intersecting. The straddling box goes down to -1.41,
// which a margin of 3 covers entirely.
TEST(Frustum, ClassifiesBoxes) {
    struct Case {
        const char* name;
        Aabb box;
        float margin;
        FrustumTest expected;
    };
    const Case cases[] = {
        {"ahead", BoxAt({0, 0, 10}, 1), 0.0f, FrustumTest::Inside},
        {"behind the camera", BoxAt({0, 0, -10}, 1), 0.0f, FrustumTest::Outside},
        {"past the far plane", BoxAt({0, 0, 150}, 1), 0.0f, FrustumTest::Outside},
        {"straddling the far plane", BoxAt({0, 0, 100}, 1), 0.0f, FrustumTest::Intersecting},
        {"straddling the left plane", BoxAt({-10, 0, 10}, 1), 0.0f, FrustumTest::Intersecting},
        {"beyond the left plane", BoxAt({-14, 0, 10}, 1), 0.0f, FrustumTest::Outside},
        {"beyond the top plane", BoxAt({0, 14, 10}, 1), 0.0f, FrustumTest::Outside},
        {"around the camera", BoxAt({0, 0, 0}, 5), 0.0f, FrustumTest::Intersecting},
        // x = -12.1..-11.9 at z 9.9..10.1: about 1.3 world units outside the left plane.
        {"outside, margin too small", BoxAt({-12, 0, 10}, 0.1f), 1.0f, FrustumTest::Outside},
        {"outside, within a margin", BoxAt({-12, 0, 10}, 0.1f), 1.5f, FrustumTest::Intersecting},
        {"a margin makes a straddling box inside", BoxAt({-10, 0, 10}, 1), 3.0f, FrustumTest::Inside},
    };
    const Frustum frustum = UnitFrustum();
    for (const Case& c : cases) {
        EXPECT_EQ(frustum.TestAabb(c.box, c.margin), c.expected) << c.name;
    }
}

// Margins are compared with these distances, so a normal of another length would stretch or shrink
// each margin. The checks also fix the order of the planes: near at index 4, far at index 5.
TEST(Frustum, PlanesAreNormalisedSoDistancesAreInWorldUnits) {
    const Frustum frustum = UnitFrustum();
    for (const FrustumPlane& plane : frustum.Planes) EXPECT_NEAR(math::length(plane.Normal), 1.0f, 1e-5f);
    EXPECT_NEAR(frustum.Planes[4].SignedDistance({0, 0, 3}), 2.0f, 1e-4f);   // near plane at z = 1
    EXPECT_NEAR(frustum.Planes[5].SignedDistance({0, 0, 90}), 10.0f, 1e-3f); // far plane at z = 100
}

// The point at z = 0.5 is 0.5 short of the near plane, so a margin of 0.6 takes it in. The one at
// (6, 0, 5) is 1 / sqrt(2), about 0.71, beyond the right plane, within a margin of 1.
TEST(Frustum, PointsWithMargin) {
    const Frustum frustum = UnitFrustum();
    EXPECT_TRUE(frustum.ContainsPoint({0, 0, 5}));
    EXPECT_FALSE(frustum.ContainsPoint({0, 0, 0.5f}));
    EXPECT_TRUE(frustum.ContainsPoint({0, 0, 0.5f}, 0.6f));
    EXPECT_FALSE(frustum.ContainsPoint({6, 0, 5}));
    EXPECT_TRUE(frustum.ContainsPoint({6, 0, 5}, 1.0f));
}

TEST(Frustum, FollowsTheCameraPose) {
    RenderCamera camera;
    camera.Position = {10, 0, 0};
    camera.Rotation = quaternion::RotateY(math::radians(90.0f));  // looking along +X
    const Frustum frustum = camera.ViewFrustum(16.0f / 9.0f);
    // Seen from x = 10, the three boxes are 10 ahead, 10 behind and 10 to the side.
    EXPECT_TRUE(frustum.IsVisible(BoxAt({20, 0, 0}, 1)));
    EXPECT_FALSE(frustum.IsVisible(BoxAt({0, 0, 0}, 1)));
    EXPECT_FALSE(frustum.IsVisible(BoxAt({10, 0, 10}, 1)));
}

TEST(Frustum, ProjectionKeepsRightOnTheRightAndUpOnTop) {
    RenderCamera camera;
    const float4x4 vp = camera.ViewProjection(1.0f);
    const auto ndc = [&vp](const float3& p) {
        const float4 c = vp * float4(p, 1.0f);
        // The perspective divide; without it x and y would not shrink with distance.
        return float3(c) / c.w;
    };
    EXPECT_NEAR(ndc({0, 0, 10}).x, 0.0f, 1e-5f);
    EXPECT_GT(ndc({1, 0, 10}).x, 0.0f);
    EXPECT_GT(ndc({0, 1, 10}).y, 0.0f);
    // Nearer points must get the smaller depth for a less-than depth test to keep them in front.
    EXPECT_LT(ndc({0, 0, 5}).z, ndc({0, 0, 50}).z);
}

// A zero angle, a zero aspect and a far plane behind the near one would each lead to a division by
// zero or a reversed range if used as given, so every matrix entry is checked to be finite.
TEST(Frustum, DegenerateCameraSettingsStillGiveAUsableProjection) {
    RenderCamera camera;
    camera.VerticalFieldOfView = 0.0f;
    camera.NearClip = -1.0f;
    camera.FarClip = -5.0f;
    const float4x4 p = camera.Projection(0.0f);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(p[c][r]));
    }
}

TEST(Aabb, TransformedBoxHoldsTheRotatedCorners) {
    const Aabb box{{-1, -1, -1}, {1, 1, 1}};
    // Scale applies first, then rotation, then translation, so the half sizes are 2, 1, 1 before
    // the turn.
    const float4x4 m = math::TRS({5, 0, 0}, quaternion::RotateY(math::radians(45.0f)), {2, 1, 1});
    const Aabb moved = box.Transformed(m);
    for (const float3& corner : box.Corners()) {
        const float3 p = math::transform(m, corner);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(moved.Min[axis], p[axis] + 1e-4f);
            EXPECT_GE(moved.Max[axis], p[axis] - 1e-4f);
        }
    }
    // Tight: 2 * cos45 + 1 * sin45 along x.
    EXPECT_NEAR(moved.Max.x - 5.0f, 3.0f * std::sqrt(0.5f), 1e-4f);
}

}  // namespace
}  // namespace bm
