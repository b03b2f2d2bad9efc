// The package's stages on a flat test level: walking speed, steps, slopes, walls, ledges, the
// air cap and jumps, and the hit buffers they leave behind.
#include "CharacterFixture.h"
#include "engine/character/CharacterSystems.h"
#include "engine/character/TrackedTransform.h"

namespace bm::testing {
namespace {

using CharacterMovementTest = CharacterFixture;

TEST_F(CharacterMovementTest, StandsGroundedAndWalksAtTheTargetSpeed) {
    // Feet start 0.02 above the floor, the gap a resting character keeps, so there is no drop to
    // settle.
    AddCharacter(float3(0.0f, 0.02f, 0.0f));
    Run(WalkControl{}, 5);
    EXPECT_TRUE(Body().IsGrounded);
    EXPECT_NEAR(Position().y, 0.02f, 0.005f);

    Run(Walk({0, 0, 1}), 60);  // sharpness 15: at full speed well within a second
    const float3 before = Position();
    Run(Walk({0, 0, 1}), 60);
    // 60 steps of 1/60 s at speed 10 cover 10 units; measuring from `before` leaves out the
    // run-up.
    EXPECT_NEAR(Position().z - before.z, 10.0f, 0.05f);
    EXPECT_NEAR(glm::length(Body().RelativeVelocity), 10.0f, 0.01f);
    EXPECT_NEAR(Position().y, 0.02f, 0.005f) << "walking on the flat neither sinks nor lifts";
    EXPECT_TRUE(Body().IsGrounded);
}

TEST_F(CharacterMovementTest, ClimbsAStepUpToItsMaximumHeightAndNotTaller) {
    // The top is at 0.3, under the fixture's limit of 0.35, and the front face is at z = 4. The
    // other box has the same face but a top at 0.6, over the limit.
    const Entity low = AddBox(float3(0.0f, 0.15f, 8.0f), float3(10.0f, 0.3f, 8.0f));
    AddBox(float3(30.0f, 0.3f, 8.0f), float3(10.0f, 0.6f, 8.0f));
    const Entity climber = AddCharacter(float3(0.0f, 0.02f, 0.0f));
    const Entity blocked = AddCharacter(float3(30.0f, 0.02f, 0.0f));
    // 45 steps are 0.75 s, about 6.9 units with the run-up, so the climber is well past the face
    // at 4 and still on the box.
    Run(Walk({0, 0, 1}), 45);

    EXPECT_GT(Position(climber).z, 6.0f);
    EXPECT_NEAR(Position(climber).y, 0.32f, 0.03f);
    EXPECT_TRUE(Body(climber).IsGrounded);
    EXPECT_EQ(Body(climber).GroundHit.Entity, low);

    // The capsule's front is one radius ahead of its position, so the face at 4 stops it just
    // short of 3.6.
    EXPECT_LT(Position(blocked).z, 4.0f - kRadius);
    EXPECT_GT(Position(blocked).z, 4.0f - kRadius - 0.05f) << "it walks right up to the tall step";
    EXPECT_NEAR(Position(blocked).y, 0.02f, 0.01f);
}

TEST_F(CharacterMovementTest, WalksUpAGentleSlopeAndIsRefusedByASteepOne) {
    AddSlope(30.0f, 0.0f);
    // Slopes are 20 wide, so this one spans x = 20 to 40 and stays clear of the first, which ends
    // at x = 10.
    AddSlope(50.0f, 30.0f);
    const Entity walker = AddCharacter(float3(0.0f, 0.02f, -2.0f));
    const Entity refused = AddCharacter(float3(30.0f, 0.02f, -2.0f));
    Run(Walk({0, 0, 1}), 90);

    // 30 degrees: up the slope, standing on it.
    EXPECT_GT(Position(walker).z, 5.0f);
    // The slope's surface at z is tan(30) * z high. The capsule's round bottom touches it beside
    // the feet point, which lifts the feet by 0.4 * (1 / cos(30) - 1), about 0.06, and the
    // tolerance has to cover that.
    EXPECT_NEAR(Position(walker).y, std::tan(glm::radians(30.0f)) * Position(walker).z, 0.1f);
    EXPECT_TRUE(Body(walker).IsGrounded);
    EXPECT_NEAR(Body(walker).GroundHit.Normal.y, std::cos(glm::radians(30.0f)), 0.01f);

    // 50 degrees: it stops at the foot and stays on the floor.
    EXPECT_LT(Position(refused).z, 0.5f);
    // The round bottom may ride a little way up the foot of the slope while walking is held, so
    // the height is only bounded here and checked closely after the rest below.
    EXPECT_LT(Position(refused).y, 0.35f);
    Run(WalkControl{}, 60);
    EXPECT_LT(Position(refused).y, 0.05f) << "left standing, it slides back to the floor";
}

TEST_F(CharacterMovementTest, SlidesAlongAWallMetAtAnAngle) {
    AddBox(float3(2.0f, 2.0f, 0.0f), float3(1.0f, 4.0f, 100.0f));  // its face at x = 1.5
    AddCharacter(float3(0.0f, 0.02f, 0.0f));
    const float3 toWall = glm::normalize(float3(1, 0, 1));  // 45 degrees into the wall
    Run(Walk(toWall), 60);
    const float3 before = Position();
    // The first run reaches the wall and the second measures a full second of sliding, without the
    // approach.
    Run(Walk(toWall), 60);
    EXPECT_NEAR(Position().x, 1.5f - kRadius - 0.02f, 0.02f) << "held a skin away from the face";
    // Only the part of the speed along the wall remains: 10 * cos(45), about 7.07 units in that
    // second.
    EXPECT_NEAR(Position().z - before.z, 10.0f * std::cos(glm::radians(45.0f)), 0.2f);
    EXPECT_TRUE(Body().IsGrounded);
    const auto hits = world.GetBuffer<KinematicCharacterHit>(character);
    ASSERT_GT(hits.Length(), 0);
    EXPECT_NEAR(hits[0].Normal.x, -1.0f, 0.01f);
    EXPECT_FALSE(hits[0].IsGroundedOnHit);
    const auto stateful = world.GetBuffer<StatefulKinematicCharacterHit>(character);
    // The wall is the single entry: the floor underfoot is not listed. It is Stay because the
    // contact began many steps ago.
    ASSERT_EQ(stateful.Length(), 1);
    EXPECT_EQ(stateful[0].State, CharacterHitState::Stay);
}

TEST_F(CharacterMovementTest, StatefulHitsEnterStayAndExit) {
    const Entity wall = AddBox(float3(0.0f, 2.0f, 2.0f), float3(4.0f, 4.0f, 1.0f));
    AddCharacter(float3(0.0f, 0.02f, 0.0f));
    std::vector<CharacterHitState> seen;
    WalkControl control = Walk({0, 0, 1});
    for (int i = 0; i < 40; ++i) {
        // The wall's face is at z = 1.5, so the capsule meets it after about 1.1 units, long
        // before step 30; turning back then ends the contact.
        if (i == 30) control = Walk({0, 0, -1});
        Step(control);
        const auto stateful = world.GetBuffer<StatefulKinematicCharacterHit>(character);
        for (const auto& h : stateful) {
            EXPECT_EQ(h.Hit.Entity, wall);
            // Repeats are folded together, so a long contact counts as one Stay, while a contact
            // that flickered would add entries and fail the comparison below.
            if (seen.empty() || seen.back() != h.State) seen.push_back(h.State);
        }
    }
    EXPECT_EQ(seen, (std::vector<CharacterHitState>{CharacterHitState::Enter, CharacterHitState::Stay, CharacterHitState::Exit}));
}

TEST_F(CharacterMovementTest, DropsOffALedgeAndLandsBelow) {
    AddBox(float3(0.0f, 1.5f, 0.0f), float3(6.0f, 3.0f, 6.0f));  // a platform 3 high, edge at z = 3
    AddCharacter(float3(0.0f, 3.02f, 0.0f));
    Run(WalkControl{}, 3);
    ASSERT_TRUE(Body().IsGrounded);
    bool leftGround = false;
    // Falling 3 units at gravity 30 takes about 0.45 s, so two seconds cover the walk to the edge,
    // the fall and the landing.
    for (int i = 0; i < 120; ++i) {
        Step(Walk({0, 0, 1}));
        // Kept once set, because the character is grounded again by the end and the last state
        // alone would not show the fall.
        leftGround = leftGround || !Body().IsGrounded;
    }
    EXPECT_TRUE(leftGround);
    EXPECT_GT(Position().z, 3.0f);
    EXPECT_NEAR(Position().y, 0.02f, 0.01f);
    EXPECT_TRUE(Body().IsGrounded);
}

// Something with a tracked pose made right under a standing character's feet, far from the origin
// (a character spawned or placed there): it has not moved, so boarding it takes no speed away, and
// the character stays where it stood.
TEST_F(CharacterMovementTest, BoardingWhatWasJustMadeUnderfootTakesNoSpeed) {
    auto& tracked = world.GetOrCreateSystem<TrackedTransformFixedSimulationSystem>();
    const float3 feet(40.0f, 0.02f, -25.0f);
    AddCharacter(feet);
    for (int i = 0; i < 5; ++i) {
        // The tracking system is updated by hand before each step, as the fixture runs no system
        // groups.
        tracked.Update();
        Step(WalkControl{});
    }
    ASSERT_TRUE(Body().IsGrounded);
    // A slab whose top stands a hair above the floor, so the character's ground is now the slab.
    const Entity slab = AddBox(float3(feet.x, -0.49f, feet.z), float3(2.0f, 1.0f, 2.0f));
    // The default poses are at the origin, about 47 units from the slab. Taken as one step's
    // travel that would be a speed of some 2800, against the limit of 1 below.
    world.AddComponent(slab, TrackedTransform{});
    for (int i = 0; i < 30; ++i) {
        tracked.Update();
        Step(WalkControl{});
        ASSERT_LT(glm::length(Body().RelativeVelocity), 1.0f) << "step " << i;
    }
    // Shows that the character really boarded the slab; had it stayed on the floor, the speed
    // checks would have proved nothing.
    EXPECT_EQ(Body().ParentEntity, slab);
    EXPECT_NEAR(glm::distance(Position(), feet), 0.0f, 0.05f);
}

TEST_F(CharacterMovementTest, JumpPeaksAtSpeedSquaredOverTwiceGravity) {
    AddCharacter(float3(0.0f, 0.02f, 0.0f));
    Run(WalkControl{}, 3);
    WalkControl jump;
    jump.Jump = true;
    // Jump is held for this step only, so the character does not jump again on landing within the
    // loop.
    Step(jump);
    EXPECT_FALSE(Body().IsGrounded);
    float apex = 0.0f;
    // The flight lasts about 2 * 10 / 30 = 0.67 s, or 40 steps, so 90 steps include the landing
    // checked below.
    for (int i = 0; i < 90; ++i) {
        Step(WalkControl{});
        apex = std::max(apex, Position().y - 0.02f);
    }
    EXPECT_NEAR(apex, 100.0f / 60.0f, 0.1f);  // 10^2 / (2 * 30), give or take the 60 Hz steps
    EXPECT_TRUE(Body().IsGrounded);
    EXPECT_NEAR(Position().y, 0.02f, 0.01f);
}

TEST(CharacterUtilitiesTest, AirMoveCapsGainButKeepsAnExistingOverSpeed) {
    const float3 up(0, 1, 0);
    struct Case {
        const char* label;
        float3 velocity;
        float3 acceleration;
        float expectedPlanarSpeed;
    };
    const Case cases[] = {
        {"below the cap it adds", float3(2, -1, 0), float3(3, 0, 0), 5.0f},
        {"through the cap it stops at it", float3(8, 0, 0), float3(5, 0, 0), 10.0f},
        {"over the cap it keeps, not grows", float3(15, 0, 0), float3(5, 0, 0), 15.0f},
        {"over the cap it may slow", float3(15, 0, 0), float3(-5, 0, 0), 10.0f},
        {"over the cap it may turn", float3(15, 0, 0), float3(0, 0, 5), 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        float3 v = c.velocity;
        // In the turning case 15 and 5 at a right angle make about 15.8, which is scaled back to
        // 15; in the slowing case 15 - 5 = 10 is under the allowed 15 and is left alone.
        CharacterUtilities::CappedAirMove(v, c.acceleration, 10.0f, up);
        EXPECT_NEAR(glm::length(float3(v.x, 0, v.z)), c.expectedPlanarSpeed, 1e-4f);
        // No case accelerates vertically, so the vertical speed must come back unchanged.
        EXPECT_FLOAT_EQ(v.y, c.velocity.y) << "the vertical part is not capped";
    }
}

TEST_F(CharacterMovementTest, AirCapKeepsAnOverSpeedThroughAJump) {
    AddCharacter(float3(0.0f, 0.02f, 0.0f));
    Run(WalkControl{}, 3);
    BodyRW().RelativeVelocity = float3(0, 0, 20);  // a sprint
    WalkControl jump = Walk({0, 0, 1});
    jump.Jump = true;
    // The jump step still runs the ground move before leaving the ground; with the default target
    // of 10 it would already pull the speed from 20 to about 17.8.
    jump.Speed = 20.0f;
    Step(jump);
    // Stops at landing, since the ground move would then slow the character toward its walking
    // speed of 10.
    for (int i = 0; i < 20 && !Body().IsGrounded; ++i) {
        Step(Walk({0, 0, 1}));
        EXPECT_NEAR(Body().RelativeVelocity.z, 20.0f, 1e-3f);
    }
}

TEST(CharacterUtilitiesTest, RotationHelpers) {
    using namespace CharacterUtilities;
    const float3 up(0, 1, 0);
    glm::quat r(1, 0, 0, 0);
    // The sharpness is so high that the factor is 1 and a single call reaches the target, which
    // leaves only the target's orientation to check.
    SlerpTowardsDirectionAroundUp(r, 1.0f, float3(1, 0.5f, 0), up, 1e6f);
    EXPECT_NEAR((r * float3(0, 0, 1)).x, 1.0f, 1e-4f);
    EXPECT_NEAR((r * float3(0, 1, 0)).y, 1.0f, 1e-4f) << "up keeps priority over the pitched direction";
    const glm::quat before = r;
    SlerpTowardsDirectionAroundUp(r, 1.0f, float3(0.0f), up, 25.0f);
    EXPECT_EQ(r, before) << "a zero direction leaves the rotation";

    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), up);
    glm::quat turned(1, 0, 0, 0);
    // Half a fixed step takes half of the quarter turn, 45 degrees.
    AddVariableRateRotationFromFixedRateRotation(turned, quarter, 0.5f / 60.0f, 1.0f / 60.0f);
    EXPECT_NEAR(glm::degrees(glm::angle(turned)), 45.0f, 1e-3f);

    float3 v(0, 0, 10);
    InterpolatedGroundMove(v, float3(0, 0, 0), 15.0f, 1.0f / 60.0f, up, up);
    // One step leaves e^-0.25 of the speed, about 7.79. Up serves as the ground normal too, so
    // turning onto the plane changes nothing.
    EXPECT_NEAR(v.z, 10.0f * std::exp(-15.0f / 60.0f), 1e-4f);
}

}  // namespace
}  // namespace bm::testing
