// Flying creatures: wing speed to flight speed, the animator's parameters, wandering inside the
// radius band, and the landing of a creature sent home.
#include "game/world/client/RandomFlyer.h"

#include "game/world/client/SceneAnimator.h"
#include "game/world/client/SceneRigidBody.h"
#include "game/world/client/tests/AmbientSceneFixture.h"

#include <cmath>

namespace game {
namespace {

// Builds one flyer per test on a physics body with an animator, then steps the body by hand and
// checks the flyer's velocity, position and animation. MakeFlyer runs a zero-length frame so that
// Start is over before a test touches the flyer. From then on time moves only through Steps, which
// advances the body without updating the scene. Step counts are written as 60 to the second, and
// several limits follow from the settings in MakeFlyer.
class RandomFlyerTest : public testing_support::AmbientSceneFixture {
protected:
    RandomFlyer& MakeFlyer(const bm::float3& position) {
        bm::SceneObject& bird = Create("Bird", position);
        // The body and animator must be in place before the frame below, because tests use
        // flyer.body and flyer.animator as soon as this returns.
        SceneRigidBody& body = bird.AddBehaviour<SceneRigidBody>();
        body.useGravity = false;
        bird.AddBehaviour<SceneAnimator>();
        RandomFlyer& flyer = bird.AddBehaviour<RandomFlyer>();
        flyer.idleSpeed = 8.0f;
        flyer.turnSpeed = 120.0f;
        flyer.switchSeconds = 1.0f;
        flyer.idleRatio = 0.3f;
        flyer.animSpeedMinMax = {0.5f, 2.0f};
        flyer.moveSpeedMinMax = {5.0f, 10.0f};
        flyer.changeAnimEveryFromTo = {2.0f, 4.0f};
        // The wandering test's distance limit repeats the 3 here, the top speed of 10 and the turn
        // speed of 120, so change them together.
        flyer.changeTargetEveryFromTo = {1.0f, 3.0f};
        flyer.radiusMinMax = {10.0f, 30.0f};
        flyer.yMinMax = {0.0f, 100.0f};
        // The first frame runs Start with no time passing, so no physics step yet.
        Frame(0.0f);
        return flyer;
    }
    static void Steps(RandomFlyer& flyer, int count) {
        for (int i = 0; i < count; ++i) flyer.body->Step(SceneRigidBody::kPhysicsStep);
    }
};

TEST_F(RandomFlyerTest, WingSpeedMapsOntoFlightSpeed) {
    RandomFlyer& flyer = MakeFlyer({0, 50, 0});
    struct Case {
        const char* what;
        bm::float2 animRange;
        float anim;
        float speed;
    };
    // Halfway: 1.25 lies 0.75 into a range 1.5 wide, so the speed is 5 + 0.5 * 5 = 7.5. Zero is
    // below the range yet gives the idle speed, not the slowest flight.
    const Case cases[] = {
        {"gliding flies at the idle speed", {0.5f, 2.0f}, 0.0f, 8.0f},
        {"slowest wings, slowest flight", {0.5f, 2.0f}, 0.5f, 5.0f},
        {"halfway", {0.5f, 2.0f}, 1.25f, 7.5f},
        {"beyond the range is held at its end", {0.5f, 2.0f}, 3.0f, 10.0f},
        {"a range of one value does not divide by zero", {1.0f, 1.0f}, 1.0f, 5.0f},
    };
    for (const Case& c : cases) {
        flyer.animSpeedMinMax = c.animRange;
        EXPECT_FLOAT_EQ(flyer.SpeedForAnim(c.anim), c.speed) << c.what;
    }
}

TEST_F(RandomFlyerTest, ANewWingSpeedReachesTheAnimator) {
    RandomFlyer& flyer = MakeFlyer({0, 50, 0});
    SceneAnimator& animator = *flyer.animator;
    for (int i = 0; i < 50; ++i) {
        const float before = flyer.currentAnim;
        const float next = flyer.ChangeAnim(before);
        flyer.currentAnim = next;
        // A draw may return the current value; the animator is checked only when the value
        // changes.
        if (next == before) continue;
        EXPECT_FLOAT_EQ(animator.GetFloat("flySpeed"), next);
        // Gliding has wing speed 0, but the animator must still play at 1 or its animation would
        // freeze.
        EXPECT_FLOAT_EQ(animator.speed, next == 0.0f ? 1.0f : next);
        EXPECT_TRUE(next == 0.0f || (next >= 0.5f && next < 2.0f)) << next;
    }
}

TEST_F(RandomFlyerTest, WandersWithinReachOfItsTargetAndItsHeightBand) {
    bm::SceneObject& target = Create("Target", {0, 50, 0});
    RandomFlyer& flyer = MakeFlyer({60, 50, 0});
    flyer.flyingTarget = &target;
    float lowest = 1e9f, highest = -1e9f, farthestLate = 0.0f;
    int stepsInside = 0;
    const int total = 60 * 90;
    for (int i = 0; i < total; ++i) {
        Steps(flyer, 1);
        const bm::float3 p = flyer.body->Position();
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
        const float fromTarget = bm::math::distance(p, target.WorldPosition());
        // The flyer starts 60 away, twice the outer radius, so the first 30 s are left out as its
        // approach.
        if (i > 60 * 30) farthestLate = std::max(farthestLate, fromTarget);
        stepsInside += fromTarget <= 30.0f ? 1 : 0;
        // std::min and std::max as called above drop a NaN, so the height limits alone would not
        // notice one.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "step " << i;
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 100.0f);
    // Past the outer radius it turns back at its next change of heading: it may fly on for the
    // longest interval at top speed, then needs its turning circle.
    EXPECT_LT(farthestLate, 30.0f + 3.0f * 10.0f + 2.0f * 10.0f / bm::math::radians(120.0f));
    EXPECT_GT(stepsInside, total / 2) << "it spends most of its time around the target";
}

TEST_F(RandomFlyerTest, ReturningHomeSlowsInsideTheIdleSpeedAndStopsNearTheBase) {
    bm::SceneObject& home = Create("Nest", {0, 50, 0});
    RandomFlyer& flyer = MakeFlyer({40, 50, 10});
    flyer.homeTarget = &home;
    flyer.returnToBase = true;
    bool slowedOnApproach = false;
    bool landed = false;
    for (int i = 0; i < 60 * 120 && !landed; ++i) {
        Steps(flyer, 1);
        const float speedNow = bm::math::length(flyer.body->velocity);
        // Between the landing distance and 8 units out, speed equals the remaining distance: 6
        // units away it flies at 6.
        if (flyer.distanceFromBase < flyer.idleSpeed && flyer.distanceFromBase > RandomFlyer::kLandedDistance && speedNow > 0.0f) {
            EXPECT_NEAR(speedNow, flyer.distanceFromBase, 1e-3f) << "step " << i;
            slowedOnApproach = true;
        }
        landed = speedNow == 0.0f && flyer.distanceFromBase <= RandomFlyer::kLandedDistance;
    }
    EXPECT_TRUE(slowedOnApproach);
    ASSERT_TRUE(landed);
    EXPECT_LE(std::abs(flyer.randomizedBase.y - 50.0f), flyer.randomBaseOffset);
    EXPECT_FLOAT_EQ(flyer.turnSpeed, 120.0f) << "the landing turn rate is given back";

    // Landed, it stays put.
    const bm::float3 rest = flyer.body->Position();
    Steps(flyer, 120);
    EXPECT_EQ(flyer.body->Position(), rest);
}

TEST_F(RandomFlyerTest, WaitsOutItsDelayAndSwitchesSpeedAtOnceWithoutASwitchTime) {
    RandomFlyer& flyer = MakeFlyer({0, 50, 0});
    // Set after Start has run, so the delay has to be honoured while stepping. 29 steps are about
    // 0.48 s, just short of it.
    flyer.delayStart = 0.5f;
    flyer.switchSeconds = 0.0f;
    flyer.idleRatio = 0.0f;
    const bm::float3 start = flyer.body->Position();
    Steps(flyer, 29);
    EXPECT_EQ(flyer.body->Position(), start) << "still waiting";
    Steps(flyer, 4);
    // The second live step chose a wing speed; with no switch time it flies at it at once.
    EXPECT_NEAR(bm::math::length(flyer.body->velocity), flyer.speed, 1e-4f);
    EXPECT_GE(flyer.speed, 5.0f);
}

}  // namespace
}  // namespace game
