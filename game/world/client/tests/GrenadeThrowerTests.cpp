// The grenade demonstration: the trajectory preview's points and its stop at a hit, and the
// throw cycle from the hand to the explosion and back, refusing a second throw meanwhile.
#include "game/world/client/GrenadeThrower.h"

#include "engine/core/LogCapture.h"
#include "engine/input/InputDevices.h"
#include "game/world/client/CameraShakeSource.h"
#include "game/world/client/PreviewLine.h"
#include "game/world/client/SceneAnimator.h"
#include "game/world/client/SceneRigidBody.h"
#include "game/world/client/tests/AmbientSceneFixture.h"

#include <cmath>

namespace game {
namespace {

// Checks the static preview functions on their own, then the whole throw in a scene stepped frame
// by frame. The preview turns a duration and spacing into samples of a ballistic arc and cuts them
// off where a ray callback reports a hit. In the scene, mouse buttons reach the script through its
// input devices: the right one aims and shows the line, the left one throws. A throw takes the
// grenade out of the hand, and after the delay the camera is shaken, the grenade returns and the
// next throw is allowed.
TEST(GrenadePreviewTest, PointCountFollowsDurationAndSpacing) {
    struct Case {
        int linePoints;
        float spacing;
        int count;
    };
    // The counts are linePoints divided by spacing, rounded up, plus one for the start: 1 / 0.3 =
    // 3.33 becomes 4 + 1 = 5. A spacing that is zero, negative or NaN leaves the start alone.
    const Case cases[] = {
        {25, 0.1f, 251}, {2, 0.5f, 5}, {1, 0.3f, 5}, {0, 0.1f, 1}, {25, 0.0f, 1}, {25, -0.1f, 1}, {25, NAN, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrenadeThrower::PreviewPointCount(c.linePoints, c.spacing), c.count) << c.linePoints << " / " << c.spacing;
        // With an empty ray callback nothing can cut the arc short, so the number of points has to
        // match the count.
        const auto points = GrenadeThrower::PreviewPoints({0, 1, 0}, {1, 1, 1}, -9.81f, c.linePoints, c.spacing, {});
        EXPECT_EQ(static_cast<int>(points.size()), c.count) << c.linePoints << " / " << c.spacing;
    }
}

TEST(GrenadePreviewTest, PointsFollowTheBallisticArc) {
    const bm::float3 start(1, 2, 3), velocity(4, 5, 6);
    const auto points = GrenadeThrower::PreviewPoints(start, velocity, -9.81f, 25, 0.1f, {});
    ASSERT_EQ(points.size(), 251u);
    EXPECT_EQ(points[0], start);
    EXPECT_EQ(points[1], start) << "the arc's first sample is its start";
    for (const size_t i : {2u, 11u, 250u}) {
        // The start appears twice, so point i belongs to sample i - 1: point 11 lies at 1.0 s and
        // point 250 at 24.9 s.
        const float t = static_cast<float>(i - 1) * 0.1f;
        const bm::float3 expected(1 + 4 * t, 2 + 5 * t - 9.81f * t * t / 2, 3 + 6 * t);
        // The tolerance grows with the square of the time, as the fall does: about 0.001 at the
        // start and 0.62 at 24.9 s, where the drop is some 3000 m and float rounding weighs more.
        EXPECT_LT(bm::math::distance(points[i], expected), 1e-3f * (1 + t * t)) << "point " << i;
    }
}

TEST(GrenadePreviewTest, StopsAtTheFirstHit) {
    // The ground is the plane y = 0.
    int casts = 0;
    const GrenadeThrower::RayCast ground = [&casts](const bm::float3& from, const bm::float3& to) -> std::optional<bm::float3> {
        ++casts;
        if (to.y > 0.0f) return std::nullopt;
        // The share of the step above the plane. From y = 0.234 at 0.6 s to y = -0.403 at 0.7 s it
        // is 0.234 / 0.637 = 0.37, which puts the hit at x = 3.18.
        const float f = from.y / (from.y - to.y);
        return from + (to - from) * f;
    };
    // The nine points expected below are the start twice, the six samples from 0.1 s to 0.6 s and
    // the hit itself.
    const auto points = GrenadeThrower::PreviewPoints({0, 2, 0}, {5, 0, 0}, -9.81f, 25, 0.1f, ground);
    // Down 2 m takes sqrt(4 / 9.81) = 0.64 s: samples at 0 .. 0.6 are above, 0.7 is below.
    ASSERT_EQ(points.size(), 9u);
    EXPECT_NEAR(points.back().y, 0.0f, 1e-5f);
    EXPECT_GT(points.back().x, 5.0f * 0.6f);
    EXPECT_LT(points.back().x, 5.0f * 0.7f);
    for (size_t i = 0; i + 1 < points.size(); ++i) EXPECT_GT(points[i].y, 0.0f) << "point " << i;
    // Six steps end above the ground and the seventh crosses it; nothing is cast after the hit.
    EXPECT_EQ(casts, 7) << "no ray for the zero-length first step";
}

class GrenadeThrowTest : public testing_support::AmbientSceneFixture {
protected:
    GrenadeThrowTest() {
        devices.AttachMouse();
        bm::SceneObject& thrower = Create("Thrower");
        animator = &thrower.AddBehaviour<SceneAnimator>();
        camera = &Create("Camera", {0, 2, -3});
        // The camera is both pitched and turned, so a thrower that ignored the heading would not
        // pass the yaw check by standing at zero.
        camera->SetLocalRotation(bm::quaternion::Euler(bm::math::radians(-20.0f), bm::math::radians(30.0f), 0.0f));
        hand = &Create("Hand", {0.3f, 1.5f, 0}, &thrower);
        // This local offset under the hand is the rest pose that InHand compares with exactly.
        bm::SceneObject& grenadeObject = Create("Grenade", {0, 0.1f, 0}, hand);
        grenade = &grenadeObject.AddBehaviour<SceneRigidBody>();
        grenade->mass = 0.5f;
        shake = &camera->AddBehaviour<CameraShakeSource>();
        line = &Create("Line").AddBehaviour<PreviewLine>();
        // The script wakes when its object becomes active, so it is wired while inactive.
        thrower.SetActive(false);
        script = &thrower.AddBehaviour<GrenadeThrower>();
        script->Animator = animator;
        script->Camera = camera;
        script->Grenade = grenade;
        script->LineRenderer = line;
        script->ReleasePosition = hand;
        script->ExplosionDelay = 1.0f;
        script->input = &devices;
        script->impulseSource = shake;
        thrower.SetActive(true);
        Frame();
    }
    // Hides the fixture's Frame to close the input frame as well, after the scene has seen it.
    // Button changes made before a call therefore belong to that one frame.
    void Frame() {
        AmbientSceneFixture::Frame();
        devices.EndFrame();
    }
    // A click of the primary button while aiming: pressed one frame, released the next.
    void Click() {
        devices.SetMouseButton(bm::MouseButton::Left, true);
        Frame();
        devices.SetMouseButton(bm::MouseButton::Left, false);
        Frame();
    }
    bool InHand() const {
        return grenade->Object().Parent() == hand && grenade->Object().LocalPosition() == bm::float3(0, 0.1f, 0) && grenade->isKinematic;
    }

    bm::InputDevices devices;
    SceneAnimator* animator = nullptr;
    bm::SceneObject* camera = nullptr;
    bm::SceneObject* hand = nullptr;
    SceneRigidBody* grenade = nullptr;
    CameraShakeSource* shake = nullptr;
    PreviewLine* line = nullptr;
    GrenadeThrower* script = nullptr;
};

TEST_F(GrenadeThrowTest, AThrowIsRefusedUntilTheGrenadeIsBackInTheHand) {
    bm::LogCapture log;
    EXPECT_TRUE(InHand());
    Click();
    EXPECT_TRUE(animator->Triggers().empty()) << "no throw without aiming";
    EXPECT_FALSE(line->visible);

    devices.SetMouseButton(bm::MouseButton::Right, true);
    Frame();
    EXPECT_TRUE(line->visible);
    EXPECT_EQ(line->positions.size(), 251u);
    std::vector<bm::LineSegment> segments;
    line->AppendSegments(segments);
    EXPECT_EQ(segments.size(), 250u);
    const float cameraYaw = bm::math::ToEuler(camera->WorldRotation()).y;
    EXPECT_NEAR(bm::math::ToEuler(animator->Object().LocalRotation()).y, cameraYaw, 1e-4f) << "faces the camera's heading";

    // The right button is still held from above, so this click counts as a throw, unlike the first
    // one.
    Click();
    ASSERT_EQ(animator->Triggers().size(), 1u);
    EXPECT_EQ(animator->Triggers()[0], "Throw Grenade");
    EXPECT_EQ(log.Count("ReleaseGrenade"), 1u);
    EXPECT_FALSE(script->IsGrenadeThrowAvailable);
    EXPECT_NE(grenade->Object().Parent(), hand);
    EXPECT_GT(bm::math::dot(grenade->velocity, bm::math::forward(camera->WorldRotation())), 0.0f);

    // Still waiting to explode: clicks are refused and the grenade flies on.
    Click();
    Click();
    EXPECT_EQ(animator->Triggers().size(), 1u);
    EXPECT_EQ(log.Count("ReleaseGrenade"), 1u);
    EXPECT_FALSE(InHand());
    EXPECT_EQ(shake->impulseCount, 0);

    // The loop is bounded, so a script that never becomes ready fails the next check and does not
    // hang the test.
    for (int i = 0; i < 60 && !script->IsGrenadeThrowAvailable; ++i) Frame();
    EXPECT_TRUE(script->IsGrenadeThrowAvailable);
    EXPECT_TRUE(InHand());
    EXPECT_TRUE(grenade->freezeRotation);
    ASSERT_EQ(shake->impulseCount, 1);
    // The impulse is not one fixed value, so the checks give what each part may be: x and z are -1
    // or 0, and y lies from 0.5 up to but not including 1.
    EXPECT_TRUE(shake->lastImpulse.x == -1.0f || shake->lastImpulse.x == 0.0f);
    EXPECT_TRUE(shake->lastImpulse.z == -1.0f || shake->lastImpulse.z == 0.0f);
    EXPECT_GE(shake->lastImpulse.y, 0.5f);
    EXPECT_LT(shake->lastImpulse.y, 1.0f);

    Click();
    EXPECT_EQ(animator->Triggers().size(), 2u) << "back in the hand, it can be thrown again";
}

TEST_F(GrenadeThrowTest, ReleasingAimHidesThePreview) {
    devices.SetMouseButton(bm::MouseButton::Right, true);
    Frame();
    ASSERT_TRUE(line->visible);
    // The aim button stays down, so the loss of focus alone has to hide the line.
    script->applicationFocused = false;
    Frame();
    EXPECT_FALSE(line->visible) << "without focus";
    script->applicationFocused = true;
    // This frame runs with focus back and the button held, so the line hidden further down is owed
    // to the button's release.
    Frame();
    devices.SetMouseButton(bm::MouseButton::Right, false);
    Frame();
    EXPECT_FALSE(line->visible);
    std::vector<bm::LineSegment> segments;
    line->AppendSegments(segments);
    EXPECT_TRUE(segments.empty()) << "a hidden line draws nothing";
}

}  // namespace
}  // namespace game
