// The engine's spatial conventions: Y up, +Z forward, left-handed, radians, (x, y, z, w)
// quaternions, mul(a, b) applying b first, and the builders agreeing with each other.
#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace bm {
namespace {

using namespace bm::math;

constexpr float kTol = 1e-5f;

void ExpectNear(const float3& actual, const float3& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// q and -q are the same rotation.
void ExpectSameRotation(const quaternion& a, const quaternion& b, float tol = kTol) {
    EXPECT_NEAR(std::abs(dot(a, b)), 1.0f, tol)
        << "a=(" << a.value.x << "," << a.value.y << "," << a.value.z << "," << a.value.w << ") b=("
        << b.value.x << "," << b.value.y << "," << b.value.z << "," << b.value.w << ")";
}

TEST(MathConventions, QuaternionLayoutIsXyzw) {
    const quaternion q(1.0f, 2.0f, 3.0f, 4.0f);
    float raw[4];
    static_assert(sizeof(quaternion) == sizeof raw);
    static_assert(std::is_trivially_copyable_v<quaternion> && std::is_trivially_copyable_v<float4x4>);
    std::memcpy(raw, &q, sizeof raw);
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[3], 4.0f);
    EXPECT_EQ(quaternion::identity().value, float4(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(MathConventions, AxesAndPositiveRotations) {
    ExpectNear(forward(quaternion::identity()), float3(0, 0, 1));
    ExpectNear(up(quaternion::identity()), float3(0, 1, 0));
    ExpectNear(right(quaternion::identity()), float3(1, 0, 0));
    // Left-handed: right x up = forward.
    ExpectNear(cross(right(), up()), forward());

    struct Case {
        quaternion rotation;
        float3 input, expected;
    };
    const Case cases[] = {
        {quaternion::RotateY(HALF_PI), forward(), right()},  // yaw right
        {quaternion::RotateY(HALF_PI), right(), -forward()},
        {quaternion::RotateX(HALF_PI), up(), forward()},  // positive pitch looks down
        {quaternion::RotateX(HALF_PI), forward(), -up()},
        {quaternion::RotateZ(HALF_PI), right(), up()},
        {quaternion::AxisAngle(up(), radians(180.0f)), forward(), -forward()},
    };
    for (const Case& c : cases) {
        ExpectNear(rotate(c.rotation, c.input), c.expected);
        ExpectNear(mul(RotationMatrix(c.rotation), c.input), c.expected);
    }
    // Turning +Z to +X about +Y is a positive signed angle, matching the rotations above.
    EXPECT_NEAR(signedangle(forward(), right(), up()), HALF_PI, kTol);
    EXPECT_NEAR(signedangle(right(), forward(), up()), -HALF_PI, kTol);
    EXPECT_NEAR(angle(forward(), float3(1, 0, 1)), PI / 4, kTol);
}

TEST(MathConventions, MulAppliesTheRightOperandFirst) {
    const quaternion yaw = quaternion::RotateY(0.7f);
    const quaternion pitch = quaternion::RotateX(-0.3f);
    const float3 v(0.2f, -0.5f, 0.9f);
    ExpectNear(rotate(mul(yaw, pitch), v), rotate(yaw, rotate(pitch, v)));
    ExpectSameRotation(mul(yaw, inverse(yaw)), quaternion::identity());
    ExpectSameRotation(quaternion(RotationMatrix(mul(yaw, pitch))), mul(yaw, pitch));
}

TEST(MathConventions, LookRotationRoundTrip) {
    const float3 directions[] = {
        {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0.3f, -0.8f, 0.2f}, {-2, 0.1f, -5},
    };
    for (const float3& d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        const quaternion q = quaternion::LookRotationSafe(d, up());
        EXPECT_NEAR(length(q), 1.0f, kTol);
        ExpectNear(forward(q), normalize(d));
        // No roll: right stays horizontal and up keeps pointing upward.
        EXPECT_NEAR(right(q).y, 0.0f, kTol);
        EXPECT_GT(up(q).y, 0.0f);
        ExpectSameRotation(quaternion::LookRotation(normalize(d), up()), q);
    }
    ExpectSameRotation(quaternion::LookRotation(right(), up()), quaternion::RotateY(HALF_PI));

    // A rotation's own forward and up rebuild it.
    const quaternion some = quaternion::Euler(0.4f, -1.1f, 0.2f);
    ExpectSameRotation(quaternion::LookRotation(forward(some), up(some)), some);
}

TEST(MathConventions, LookRotationSafeGivesIdentityWhenDegenerate) {
    const std::pair<float3, float3> cases[] = {
        {float3(0.0f), up()},
        {float3(0, 1, 0), up()},
        {float3(0, -3, 0), up()},
        {forward(), float3(0.0f)},
    };
    for (const auto& [f, u] : cases) EXPECT_EQ(quaternion::LookRotationSafe(f, u), quaternion::identity());
}

TEST(MathConventions, EulerIsZThenXThenYAndRoundTrips) {
    const float3 angles[] = {
        {0, 0, 0}, {0.3f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}, {0.5f, -1.2f, 2.0f}, {-1.4f, 3.0f, -0.7f},
    };
    for (const float3& e : angles) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        const quaternion q = quaternion::Euler(e);
        ExpectSameRotation(
            q, mul(quaternion::RotateY(e.y), mul(quaternion::RotateX(e.x), quaternion::RotateZ(e.z))));
        ExpectNear(ToEuler(q), e, 1e-4f);
    }
    // At the pitch limit the angles are not unique, but the rotation is kept.
    const quaternion locked = quaternion::Euler(HALF_PI, 0.4f, 0.3f);
    ExpectSameRotation(quaternion::Euler(ToEuler(locked)), locked, 1e-4f);
}

TEST(MathConventions, InterpolationTakesTheShortArc) {
    const quaternion a = quaternion::identity();
    const quaternion b = quaternion::RotateY(HALF_PI);
    ExpectSameRotation(slerp(a, b, 0.0f), a);
    ExpectSameRotation(slerp(a, b, 1.0f), b);
    ExpectSameRotation(slerp(a, b, 0.5f), quaternion::RotateY(HALF_PI / 2));
    // The same end rotation with flipped sign must not send the blend the long way round.
    const quaternion negB(-b.value);
    ExpectSameRotation(slerp(a, negB, 0.5f), quaternion::RotateY(HALF_PI / 2));
    ExpectSameRotation(nlerp(a, negB, 0.5f), quaternion::RotateY(HALF_PI / 2));
    // Nearly equal rotations take the linear path and stay unit length.
    const quaternion near = quaternion::RotateY(0.001f);
    EXPECT_NEAR(length(slerp(a, near, 0.5f)), 1.0f, kTol);
    EXPECT_NEAR(angle(a, b), HALF_PI, kTol);
    EXPECT_NEAR(angle(a, negB), HALF_PI, kTol);
}

TEST(MathConventions, TrsMatricesAndVectorHelpers) {
    const float3 t(1, 2, 3);
    const quaternion r = quaternion::RotateY(HALF_PI);
    const float4x4 m = TRS(t, r, float3(2.0f));
    // Scale, then rotate, then translate: (1,0,0) -> (2,0,0) -> (0,0,-2) -> (1,2,1).
    ExpectNear(transform(m, float3(1, 0, 0)), float3(1, 2, 1));
    ExpectNear(transform(inverse(m), float3(1, 2, 1)), float3(1, 0, 0));
    ExpectNear(math::rotate(m, float3(1, 0, 0)), float3(0, 0, -2));
    ExpectNear(translation(m), t);
    ExpectSameRotation(rotation(m), r);

    ExpectNear(projectonplane(float3(1, 2, 3), float3(0, 5, 0)), float3(1, 0, 3));
    ExpectNear(normalizesafe(float3(0.0f), forward()), forward());
    ExpectNear(normalizesafe(float3(0, 0, 4)), forward());
    EXPECT_NEAR(lengthsq(float3(1, 2, 2)), 9.0f, kTol);
}

}  // namespace
}  // namespace bm
