// The player's control steps and the third-person character on a flat level: speeds of walk,
// sprint, crouch and crouch-backward, the jump, and what dead and finisher-locked characters do.
#include "PlayerFixture.h"

#include <cmath>

namespace game::testing {
namespace {

using CharacterControlTest = PlayerFixture;

// A negative y walks backward. The other inputs keep their defaults, so a test sets only what it
// adds.
ThirdPersonPlayerInputs Forward(float y = 1.0f) {
    ThirdPersonPlayerInputs inputs;
    inputs.MoveInput = bm::float2(0.0f, y);
    return inputs;
}

// The four cases run side by side in one world, 10 units apart on x. Movement is along z, so their
// paths stay parallel.
TEST_F(CharacterControlTest, GroundSpeedsOfWalkSprintCrouchAndCrouchBackward) {
    struct Case {
        const char* label;
        float moveY;
        bool sprint, crouch;
        float speed;
    };
    const Case cases[] = {
        {"walk", 1.0f, false, false, 10.0f},
        {"sprint", 1.0f, true, false, 20.0f},
        {"crouch", 1.0f, false, true, 5.0f},
        {"crouch backward", -1.0f, false, true, 2.5f},
    };
    std::vector<PlayerRig> rigs;
    for (size_t i = 0; i < std::size(cases); ++i) rigs.push_back(AddPlayer(bm::float3(float(i) * 10.0f, 0.02f, 0.0f)));
    std::vector<bm::float3> before(rigs.size());
    for (int tick = 0; tick < 120; ++tick) {
        // Ninety ticks let the speeds settle before the positions are taken. Thirty ticks remain,
        // which the distance checks count as half a second, so a walk at 10 must cover 5 units and
        // a crouch backward at 2.5 must cover 1.25. Changing either tick count means changing the
        // 0.5 below.
        if (tick == 90) {
            for (size_t i = 0; i < rigs.size(); ++i) before[i] = Feet(rigs[i]);
        }
        // The whole component is written again before each tick, so nothing a control step changes
        // in it carries over to the next.
        for (size_t i = 0; i < rigs.size(); ++i) {
            ThirdPersonPlayerInputs inputs = Forward(cases[i].moveY);
            inputs.SprintHeld = cases[i].sprint;
            inputs.CrouchHeld = cases[i].crouch;
            world.SetComponent(rigs[i].Player, inputs);
        }
        Tick();
    }
    for (size_t i = 0; i < rigs.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        // The velocity is checked apart from the distance covered, since a body could report the
        // right speed and still be held back.
        EXPECT_NEAR(glm::length(Body(rigs[i]).RelativeVelocity), cases[i].speed, 0.01f);
        const bm::float3 moved = Feet(rigs[i]) - before[i];
        EXPECT_NEAR(glm::length(moved), cases[i].speed * 0.5f, 0.02f);
        // The camera's planar forward is -z: forward input walks along it, backward away.
        EXPECT_NEAR(moved.z, -cases[i].moveY * cases[i].speed * 0.5f, 0.02f);
        EXPECT_TRUE(Control(rigs[i]).IsGrounded);
    }
}

TEST_F(CharacterControlTest, JumpApexAndLandingWithTheBakedTuning) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    // The character spawns and idles for three ticks first, so that it stands on the ground when
    // the jump is asked for.
    Run(3, ThirdPersonPlayerInputs{}, rig);
    ThirdPersonPlayerInputs jump;
    jump.JumpPressed.Count = 1;
    Run(1, jump, rig);
    // The jump tick already lifts the body off the ground, while the control still holds the
    // grounding it had before. Code that reads the control sees the jump one step late.
    EXPECT_FALSE(Body(rig).IsGrounded);
    EXPECT_TRUE(Control(rig).IsGrounded) << "the control keeps the grounding from before the jump";
    float apex = 0.0f;
    for (int i = 0; i < 90; ++i) {
        Run(1, ThirdPersonPlayerInputs{}, rig);
        // Heights are measured from the 0.02 at which the character stands, so the apex is the
        // height gained. Ninety ticks must cover both rise and fall, as the grounding check after
        // the loop needs the landing.
        apex = std::max(apex, Feet(rig).y - 0.02f);
    }
    EXPECT_NEAR(apex, 1.67f, 0.1f);
    EXPECT_TRUE(Body(rig).IsGrounded);
}

// The two held characters are added before the live one, so a control step that stopped at the
// first of them instead of skipping it would leave the live one standing.
TEST_F(CharacterControlTest, DeadOrFinisherLockedCharactersStandWhileOthersStillMove) {
    const PlayerRig dead = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    const PlayerRig locked = AddPlayer(bm::float3(10.0f, 0.02f, 0.0f));
    const PlayerRig alive = AddPlayer(bm::float3(20.0f, 0.02f, 0.0f));
    world.GetComponentRW<Health>(dead.Character).CurrentHealth = 0.0f;
    world.GetComponentRW<ThirdPersonCharacterControl>(locked.Character).IsInFinisherState = true;
    ThirdPersonPlayerInputs inputs = Forward();
    inputs.CrouchHeld = true;
    inputs.DanceIndex = 3;
    inputs.JumpPressed.Count = 1;
    inputs.SprintHeld = true;
    for (int i = 0; i < 30; ++i) {
        // The inputs are written before every tick because the reset clears some of them. The
        // values read after the loop therefore show what the last tick alone did: a jump count of
        // 1 went in and 0 came out.
        for (const PlayerRig& rig : {dead, locked, alive}) world.SetComponent(rig.Player, inputs);
        Tick();
    }
    for (const PlayerRig* rig : {&dead, &locked}) {
        EXPECT_NEAR(Feet(*rig).z, 0.0f, 1e-4f);
        EXPECT_NEAR(Feet(*rig).y, 0.02f, 1e-3f) << "no jump";
        const ThirdPersonPlayerInputs& kept = world.GetComponent<ThirdPersonPlayerInputs>(rig->Player);
        EXPECT_EQ(kept.JumpPressed.Count, 0u);
        EXPECT_FALSE(kept.SprintHeld);
        EXPECT_TRUE(kept.CrouchHeld) << "crouch survives the reset";
        EXPECT_EQ(kept.DanceIndex, 3);
        EXPECT_EQ(Control(*rig).MoveVector, bm::float3(0.0f));
    }
    // Zero rotation is required of the locked character only; nothing is checked here about the
    // dead one's.
    EXPECT_EQ(Control(locked).RotationVector, bm::float3(0.0f));
    EXPECT_LT(Feet(alive).z, -1.0f) << "the players after them still move";
}

TEST_F(CharacterControlTest, MoveVectorFollowsTheCameraAndIsNeverLongerThanOne) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    struct Case {
        const char* label;
        bm::float3 planarForward;
        float pitch;
        bm::float2 move;
        bm::float3 expected;
    };
    // Input (1, 1) has length 1.414, so scaled to unit length each part becomes 0.7071.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"forward along the camera", {0, 0, -1}, 0.0f, {0, 1}, {0, 0, -1}},
        {"diagonal is unit length", {0, 0, 1}, 0.0f, {1, 1}, {h, 0, h}},
        {"pitch does not tilt the move", {1, 0, 0}, 60.0f, {0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CameraRW(rig).PlanarForward = c.planarForward;
        CameraRW(rig).PitchAngle = c.pitch;
        ThirdPersonPlayerInputs inputs;
        inputs.MoveInput = c.move;
        world.SetComponent(rig.Player, inputs);
        // Only the fixed control step runs, not a whole tick, so it reads the camera values just
        // set with no other system run in between. It needs a time pushed for it, and the push
        // must be matched by a pop.
        world.PushTime(bm::TimeData{0.0, kDt});
        fixedControl->Update();
        world.PopTime();
        const bm::float3 move = Control(rig).MoveVector;
        EXPECT_NEAR(move.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(move.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(move.z, c.expected.z, 1e-4f);
        EXPECT_LE(glm::length(Control(rig).RotationVector), 1.0f + 1e-5f);
    }
}

// The expected +z is the opposite of the fixture camera's -z forward, so a step still using the
// old camera would fail here.
TEST_F(CharacterControlTest, WithoutACameraForwardIsWorldForward) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    world.GetComponentRW<ThirdPersonPlayer>(rig.Player).ControlledCamera = bm::Entity::Null;
    world.SetComponent(rig.Player, Forward());
    world.PushTime(bm::TimeData{0.0, kDt});
    fixedControl->Update();
    world.PopTime();
    EXPECT_NEAR(Control(rig).MoveVector.z, 1.0f, 1e-5f);
}

TEST_F(CharacterControlTest, InTheAirSprintAndCrouchKeepTheirValues) {
    const PlayerRig rig = AddPlayer(bm::float3(0.0f, 0.02f, 0.0f));
    Run(3, ThirdPersonPlayerInputs{}, rig);
    ThirdPersonPlayerInputs jump = Forward();
    jump.SprintHeld = true;
    jump.JumpPressed.Count = 1;
    Run(1, jump, rig);
    // The control learns of the jump from the body one step later.
    jump.JumpPressed.Count = 0;
    Run(1, jump, rig);
    // If the control still counted as grounded, it could take the new sprint and crouch inputs and
    // the checks below would prove nothing, so the test stops here.
    ASSERT_FALSE(Control(rig).IsGrounded);
    // Sprint is no longer held and crouch now is, the reverse of the inputs at the jump. Sprint
    // staying true and crouch false shows that both were kept.
    ThirdPersonPlayerInputs air = Forward();
    air.CrouchHeld = true;
    air.AimPressed = true;
    Run(5, air, rig);
    EXPECT_FALSE(Body(rig).IsGrounded);
    EXPECT_TRUE(Control(rig).Sprint);
    EXPECT_FALSE(Control(rig).Crouch);
    EXPECT_TRUE(Control(rig).IsAiming) << "aim follows the command in the air";
}

}  // namespace
}  // namespace game::testing
