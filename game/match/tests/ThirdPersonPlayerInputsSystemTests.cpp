// The local input's rules between actions, as a table of one-frame cases; the easing rates; and
// the neutral command while a menu has switched input off.
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "game/common/GameResources.h"
#include "game/common/GameSettings.h"
#include "game/match/PlayerFinisherState.h"
#include "game/match/ThirdPersonPlayerInputsSystem.h"
#include "game/player/PlayerStateHolder.h"
#include "game/ui/PlayerInputHandler.h"

#include <gtest/gtest.h>

#include <functional>

namespace game {
namespace {

using Controls = ThirdPersonPlayerInputsSystem::Controls;
// One frame at 60 Hz, the default step for Update below.
constexpr float kDt = 1.0f / 60.0f;

// Calls UpdatePlayer directly with a HUD, inputs and player that live as long as the fixture, so a
// test can run several frames and see what one leaves for the next. Tests that need the entity
// lookup call the system's own Update() instead.
class LocalInput : public ::testing::Test {
protected:
    void SetUp() override {
        system_ = &world_.GetOrCreateSystem<ThirdPersonPlayerInputsSystem>();
        // -1 means no dance has been picked; 0 to 3 are the picks the rules below accept.
        inputs_.DanceIndex = -1;
    }
    void Update(const Controls& controls = {}, float dt = kDt) {
        // Time moves before the call, so the first frame already runs at now_ = dt and not at
        // zero.
        now_ += dt;
        system_->UpdatePlayer(hud_, controls, inputs_, player_, dt, now_);
    }

    bm::World world_{"ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client};
    ThirdPersonPlayerInputsSystem* system_ = nullptr;
    PlayerInputHandler hud_;
    ThirdPersonPlayerInputs inputs_;
    ThirdPersonPlayer player_;
    float now_ = 0.0f;
};

// One row of the rule table: given sets up the buttons and the state before the frame, expect
// checks the HUD and the command after it. Both sides are checked because a rule often has to
// clear the HUD button as well as the sent field, or the action would come back next frame.
struct RuleCase {
    const char* name;
    // The state is passed by reference and starts at 0; a row that leaves it alone runs with 0.
    std::function<void(PlayerInputHandler&, Controls&, ThirdPersonPlayerInputs&, int& state)> given;
    std::function<void(const PlayerInputHandler&, const ThirdPersonPlayerInputs&)> expect;
};

// Walking forward at full stick, as every sprint case starts.
void Forward(Controls& c, ThirdPersonPlayerInputs& in) {
    c.Move = {0, 1};
    // MoveInput is eased over frames, so it is set to its full value here; starting from zero, the
    // first frame would reach just 15 / 60 = 0.25.
    in.MoveInput = {0, 1};
}

// Rows are independent and each covers a single frame. The generic lambdas convert to the
// std::function members of RuleCase, so a row may leave unused parameters unnamed.
const RuleCase kRules[] = {
    {"FireDropsSprint",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.sprint = true; hud.shootPressed = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.SprintHeld); EXPECT_FALSE(hud.sprint); EXPECT_TRUE(in.ShootPressed.IsSet()); }},
    {"AimDropsSprint",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.sprint = true; hud.aimPressed = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.SprintHeld); EXPECT_FALSE(hud.sprint); EXPECT_TRUE(in.AimPressed); }},
    {"ReloadDropsSprint",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.sprint = true; hud.ReloadPressed = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.SprintHeld); EXPECT_FALSE(hud.sprint); EXPECT_TRUE(in.ReloadPressed); }},
    {"AttackWhileSprintingIsSwallowed",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.sprint = true; hud.attackPressed = true; },
     [](const auto& hud, const auto& in) {
         // The press is used up and not postponed: the HUD flag is cleared along with the sprint,
         // so no attack follows on the next frame.
         EXPECT_FALSE(in.SprintHeld); EXPECT_FALSE(hud.sprint); EXPECT_FALSE(hud.attackPressed); EXPECT_FALSE(in.AttackPerformed);
     }},
    {"SprintForwardIsSentWithoutFire",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.sprint = true; },
     [](const auto& hud, const auto& in) { EXPECT_TRUE(in.SprintHeld); EXPECT_TRUE(hud.sprint); EXPECT_FALSE(in.ShootPressed.IsSet()); }},
    {"CrouchWinsOverSprint",
     [](auto& hud, auto& c, auto& in, int& state) { Forward(c, in); hud.sprint = true; hud.crouch = true; state = 5; },
     [](const auto& hud, const auto& in) { EXPECT_TRUE(in.CrouchHeld); EXPECT_TRUE(hud.crouch); EXPECT_FALSE(in.SprintHeld); EXPECT_FALSE(hud.sprint); }},
    {"SidewaysSprintIsSentThisFrameAndDroppedOnTheHud",
     [](auto& hud, auto& c, auto& in, int&) { c.Move = {1, 0}; in.MoveInput = {1, 0}; hud.sprint = true; },
     [](const auto& hud, const auto& in) { EXPECT_TRUE(in.SprintHeld); EXPECT_FALSE(hud.sprint); }},
    {"MovingEndsADance",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.dancePressed = true; in.DanceIndex = 2; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.DanceHeld); EXPECT_FALSE(hud.dancePressed); EXPECT_EQ(in.DanceIndex, -1); }},
    {"JumpEndsADance",
     [](auto& hud, auto&, auto&, int&) { hud.dancePressed = true; hud.jump = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.DanceHeld); EXPECT_FALSE(hud.dancePressed); EXPECT_TRUE(in.JumpPressed.IsSet()); }},
    {"AttackWhileDancingIsSwallowed",
     [](auto& hud, auto&, auto&, int&) { hud.dancePressed = true; hud.attackPressed = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.DanceHeld); EXPECT_FALSE(in.AttackPerformed); EXPECT_FALSE(hud.attackPressed); }},
    {"StandingDancePicksAnIndex",
     [](auto& hud, auto&, auto&, int&) { hud.dancePressed = true; },
     [](const auto&, const auto& in) { EXPECT_TRUE(in.DanceHeld); EXPECT_GE(in.DanceIndex, 0); EXPECT_LE(in.DanceIndex, 3); }},
    {"DancingStandsACrouchedCharacterUp",
     [](auto& hud, auto&, auto& in, int& state) { hud.dancePressed = true; hud.crouch = true; in.CrouchHeld = true; state = 6; },
     [](const auto& hud, const auto& in) { EXPECT_TRUE(in.DanceHeld); EXPECT_FALSE(in.CrouchHeld); EXPECT_FALSE(hud.crouch); }},
    {"CrouchButtonEndsADance",
     [](auto& hud, auto&, auto&, int& state) { hud.dancePressed = true; hud.crouch = true; state = 1; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.DanceHeld); EXPECT_FALSE(hud.dancePressed); EXPECT_TRUE(in.CrouchHeld); }},
    {"CrouchKeyToggles",
     [](auto&, auto& c, auto&, int&) { c.CrouchPressedThisFrame = true; },
     [](const auto& hud, const auto& in) {
         // The key flips the HUD's crouch flag, which the command then follows, and the press is
         // counted once for the missions.
         EXPECT_TRUE(in.CrouchHeld); EXPECT_TRUE(hud.crouch); EXPECT_EQ(hud.playerScore.currentTrackedMissionsData.ClickCrouch, 1);
     }},
    {"CrouchKeyTogglesOff",
     [](auto& hud, auto& c, auto& in, int&) { c.CrouchPressedThisFrame = true; hud.crouch = true; in.CrouchHeld = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.CrouchHeld); EXPECT_FALSE(hud.crouch); }},
    {"JumpStandsUp",
     [](auto& hud, auto&, auto& in, int&) { hud.crouch = true; in.CrouchHeld = true; hud.jump = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.CrouchHeld); EXPECT_FALSE(hud.crouch); }},
    {"AimButtonToggles",
     [](auto& hud, auto&, auto& in, int&) { hud.aimPressed = true; in.AimPressed = true; },
     [](const auto&, const auto& in) { EXPECT_FALSE(in.AimPressed); }},
    {"SprintDropsAimWithoutAGamepad",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); hud.sprint = true; in.AimPressed = true; hud.isAiming = true; },
     [](const auto& hud, const auto& in) { EXPECT_FALSE(in.AimPressed); EXPECT_FALSE(hud.isAiming); EXPECT_TRUE(in.SprintHeld); }},
    {"GamepadAimFollowsTheTriggerAndEndsSprint",
     [](auto& hud, auto& c, auto& in, int&) { Forward(c, in); c.GamepadConnected = true; c.AimHeld = true; hud.sprint = true; },
     [](const auto& hud, const auto& in) { EXPECT_TRUE(in.AimPressed); EXPECT_FALSE(in.SprintHeld); EXPECT_FALSE(hud.sprint); }},
    {"GamepadAimReleased",
     [](auto&, auto& c, auto& in, int&) { c.GamepadConnected = true; c.AimReleasedThisFrame = true; in.AimPressed = true; },
     [](const auto&, const auto& in) { EXPECT_FALSE(in.AimPressed); }},
    {"FinisherKeyAttacksAndCounts",
     [](auto&, auto& c, auto&, int&) { c.FinisherPressedThisFrame = true; },
     [](const auto& hud, const auto& in) {
         // The finisher key gives the same AttackPerformed as an attack, without touching aim, and
         // adds one to the knife count.
         EXPECT_TRUE(in.AttackPerformed); EXPECT_FALSE(in.AimPressed); EXPECT_EQ(hud.playerScore.currentTrackedMissionsData.ClickKnife, 1);
     }},
    {"ReleasedEventsWhileButtonsAreUp",
     [](auto&, auto&, auto&, int&) {},
     [](const auto&, const auto& in) {
         // Release events are set on any frame with the button up, with no earlier press needed;
         // the next row shows a press taking the release's place.
         EXPECT_TRUE(in.ShootReleased.IsSet()); EXPECT_TRUE(in.GrenadeReleased.IsSet());
         EXPECT_FALSE(in.ShootPressed.IsSet()); EXPECT_FALSE(in.GrenadePressed.IsSet());
     }},
    {"GrenadePressReplacesItsRelease",
     [](auto& hud, auto&, auto&, int&) { hud.grenadePressed = true; },
     [](const auto&, const auto& in) { EXPECT_TRUE(in.GrenadePressed.IsSet()); EXPECT_FALSE(in.GrenadeReleased.IsSet()); }},
};

TEST_F(LocalInput, RulesBetweenActions) {
    for (const RuleCase& rule : kRules) {
        // Names the failing row in the test output, since all rows share the same two call sites.
        SCOPED_TRACE(rule.name);
        // Fresh objects for each row keep one rule's leftovers out of the next; only the system
        // and player_ are shared.
        PlayerInputHandler hud;
        ThirdPersonPlayerInputs inputs;
        // SetUp prepares the fixture's own inputs_, not this local one, so the no-dance value is
        // set again.
        inputs.DanceIndex = -1;
        Controls controls;
        int state = 0;
        rule.given(hud, controls, inputs, state);
        // Must come after given, which may change the state. It is written for every row, zero
        // included, so the previous row's state does not linger. Update() would read it from the
        // local character instead.
        system_->m_PlayerStateIndex = state;
        system_->UpdatePlayer(hud, controls, inputs, player_, kDt, 1.0f);
        rule.expect(hud, inputs);
    }
}

TEST_F(LocalInput, SidewaysSprintLastsOneFrame) {
    hud_.sprint = true;
    Controls sideways;
    sideways.Move = {1, 0};
    inputs_.MoveInput = {1, 0};
    Update(sideways);
    EXPECT_TRUE(inputs_.SprintHeld);
    // The first frame cleared hud_.sprint while still sending the sprint, so the second frame
    // finds the button up although the stick has not moved.
    Update(sideways);
    EXPECT_FALSE(inputs_.SprintHeld);
}

TEST_F(LocalInput, MoveEasesTowardUnitLengthAndBackToZero) {
    // A finer step than kDt, because release eases at a rate of 100: at 1/60 s that is 1.67, more
    // than the whole way in one frame, while at 1/240 s it is 0.42 and the easing can be seen.
    constexpr float dt = 1.0f / 240.0f;
    Controls slight;
    slight.Move = {0.3f, 0.0f};  // the analogue amount is not kept
    Update(slight, dt);
    // One step from zero is 15 / 240 = 0.0625 of the way to 1. Easing toward the raw 0.3 would
    // have given about 0.019.
    EXPECT_NEAR(inputs_.MoveInput.x, 15.0f * dt, 1e-6f);
    for (int i = 0; i < 240; ++i) Update(slight, dt);
    // With 0.9375 of the gap left after each step, 241 steps leave about 2e-7, well inside the
    // tolerance.
    EXPECT_NEAR(inputs_.MoveInput.x, 1.0f, 1e-4f);
    // The HUD gets the full-length direction at once; only the command's MoveInput is eased.
    EXPECT_EQ(hud_.move_x, 1.0f);

    Update({}, dt);
    // 1 - 100 / 240 is about 0.583 after the first released frame.
    EXPECT_NEAR(inputs_.MoveInput.x, 1.0f - 100.0f * dt, 1e-4f) << "released: eased, not cut";
    for (int i = 0; i < 20; ++i) Update({}, dt);
    // Multiplying by 0.583 for 21 steps in all leaves roughly 1e-5.
    EXPECT_LT(inputs_.MoveInput.x, 1e-3f);

    // Starts from a known off state, so a single key press has to switch auto-move on.
    player_.IsAutoMoving = false;
    Controls f8;
    f8.AutoMoveKeyPressedThisFrame = true;
    Update(f8);
    EXPECT_TRUE(player_.IsAutoMoving);
    // Auto-move sets its forward value directly in the same frame; an eased value would not match
    // exactly.
    EXPECT_EQ(inputs_.MoveInput, bm::float2(0.0f, 0.8f));
}

TEST_F(LocalInput, LookCarriesThisFramesChangeWrapped) {
    // A global setting, not part of the fixture, so the test gives it a value here and sets it
    // back to zero at the end.
    GameSettings::CurrentLookSensitivity = 30.0f;
    hud_.allowCameraMove = true;
    hud_.look_x = 2.0f;
    hud_.look_y = -1.0f;
    // Stale values that the update must replace; if the look were added up, the results would be
    // near 900.
    inputs_.CameraLookInput = {900, 900};
    Update();
    // 2 * 30 / 60 = 1 for x and -1 * 30 / 60 = -0.5 for y, so the sign of y is kept.
    EXPECT_NEAR(inputs_.CameraLookInput.x, kDt * 2.0f * 30.0f, 1e-5f);
    EXPECT_NEAR(inputs_.CameraLookInput.y, -kDt * 30.0f, 1e-5f);
    EXPECT_EQ(hud_.playerScore.currentTrackedMissionsData.LookAround, 1);
    // A change past the wrap value in one frame wraps around.
    hud_.look_x = 1030.0f * 60.0f / 30.0f;
    Update();
    // The tolerance is wider than above because float rounding is coarser around 1030 than around
    // 1.
    EXPECT_NEAR(inputs_.CameraLookInput.x, 30.0f, 1e-2f);
    GameSettings::CurrentLookSensitivity = 0.0f;
}

TEST_F(LocalInput, DisabledInputSendsANeutralCommandKeepingCrouchAndTheDance) {
    // This test runs the whole Update(), which finds the player through the world, so the
    // singletons and a locally owned player entity have to exist first.
    world_.AddComponent(world_.CreateEntity(), GameResources{});
    world_.AddComponent(world_.CreateEntity(), bm::NetworkTime{});
    const bm::Entity player = world_.CreateEntity();
    world_.AddComponent<bm::GhostOwnerIsLocal>(player);
    world_.AddComponent(player, ThirdPersonPlayer{});
    // Everything is switched on beforehand, so each neutral field checked below shows a real
    // change and not a default.
    ThirdPersonPlayerInputs running;
    running.MoveInput = {0, 1};
    running.SprintHeld = true;
    running.ShootPressed.Count = 1;
    running.AimPressed = true;
    running.AttackPerformed = true;
    running.CameraLookInput = {3, 1};
    running.CrouchHeld = true;
    running.DanceIndex = 2;
    world_.AddComponent(player, running);
    // Update() takes no HUD argument, unlike UpdatePlayer, so hud_ has to be made known first.
    hud_.Awake();
    hud_.isInputEnabled = false;
    hud_.sprint = hud_.shootPressed = hud_.aimPressed = hud_.isAiming = hud_.grenadePressed = true;
    hud_.move_y = 1.0f;

    system_->Update();
    // A copy, not a reference, so it can still be compared after the second update has written the
    // component.
    const ThirdPersonPlayerInputs sent = world_.GetComponent<ThirdPersonPlayerInputs>(player);
    EXPECT_EQ(sent.MoveInput, bm::float2(0.0f));
    EXPECT_EQ(sent.CameraLookInput, bm::float2(0.0f));
    // DanceHeld goes off while DanceIndex, checked further down, keeps its 2: the dance stops
    // being held but the pick is not lost.
    EXPECT_FALSE(sent.SprintHeld || sent.AimPressed || sent.AttackPerformed || sent.DanceHeld || sent.ReloadPressed);
    EXPECT_FALSE(sent.ShootPressed.IsSet() || sent.JumpPressed.IsSet() || sent.GrenadePressed.IsSet());
    // A release is sent even with input off, so a shot that was held ends instead of carrying on
    // behind the menu.
    EXPECT_TRUE(sent.ShootReleased.IsSet());
    EXPECT_TRUE(sent.CrouchHeld);
    EXPECT_EQ(sent.DanceIndex, 2);
    // The HUD buttons are cleared too, so nothing held when the menu opened resumes when input
    // comes back.
    EXPECT_FALSE(hud_.sprint || hud_.shootPressed || hud_.aimPressed || hud_.isAiming || hud_.grenadePressed);
    EXPECT_EQ(hud_.move_y, 0.0f);

    // A second disabled frame must give the same command; in particular the release event stays
    // equal and crouch is not toggled.
    system_->Update();
    const ThirdPersonPlayerInputs again = world_.GetComponent<ThirdPersonPlayerInputs>(player);
    EXPECT_EQ(again.MoveInput, sent.MoveInput);
    EXPECT_EQ(again.ShootReleased, sent.ShootReleased);
    EXPECT_EQ(again.CrouchHeld, sent.CrouchHeld);
    // The static pointer must not outlive hud_, which is destroyed with the fixture.
    PlayerInputHandler::Instance = nullptr;
}

// Two locally owned entities take part: the player holds the inputs, while the character holds the
// state and the finisher flag. The system has to combine both, and the victim flag stays set
// through both halves of the test.
TEST_F(LocalInput, AFinisherVictimsCrouchAndDanceButtonsAreReleasedAndItsStateIsRead) {
    world_.AddComponent(world_.CreateEntity(), GameResources{});
    world_.AddComponent(world_.CreateEntity(), bm::NetworkTime{});
    const bm::Entity player = world_.CreateEntity();
    world_.AddComponent<bm::GhostOwnerIsLocal>(player);
    world_.AddComponent(player, ThirdPersonPlayer{});
    world_.AddComponent(player, ThirdPersonPlayerInputs{});
    const bm::Entity character = world_.CreateEntity();
    world_.AddComponent<bm::GhostOwnerIsLocal>(character);
    PlayerStateHolder state;
    state.StateIndex = 6;  // crouch
    world_.AddComponent(character, state);
    PlayerFinisherState finisher;
    finisher.IsPlayerVictim = true;
    world_.AddComponent(character, finisher);
    hud_.Awake();
    hud_.crouch = true;

    system_->Update();
    // The state index comes from the character's PlayerStateHolder, the value the rule table
    // writes by hand.
    EXPECT_EQ(system_->m_PlayerStateIndex, 6);
    EXPECT_FALSE(hud_.crouch);
    EXPECT_FALSE(world_.GetComponent<ThirdPersonPlayerInputs>(player).CrouchHeld);

    state.StateIndex = 1;  // dance
    // The local state is a separate copy, so the change has to be written back to the character
    // before the next update.
    world_.SetComponent(character, state);
    hud_.dancePressed = true;
    system_->Update();
    // The same release applies to the dance button once the character's state is the dance.
    EXPECT_FALSE(hud_.dancePressed);
    EXPECT_FALSE(world_.GetComponent<ThirdPersonPlayerInputs>(player).DanceHeld);
    PlayerInputHandler::Instance = nullptr;
}

}  // namespace
}  // namespace game
