// The gameplay action map of content/input driven frame by frame through synthetic devices.
#include "InputTestSupport.h"

#include <cmath>

namespace bm::testing {
namespace {

using Phase = InputActionPhase;
using Kind = InputInteraction::Kind;

// The fixture loads the gameplay action asset and enables it, and each test then feeds device
// input, steps frames and reads the resulting actions. Input set on the devices reaches an
// action's value and callbacks on the next Step, so nearly every check follows one. Some tests
// poll values and pressed flags, while others compare the exact order of phases gathered by a
// CallbackRecorder. The later tests cover binding masks, device limits, lookups, display names,
// and enabling, disabling or destroying assets that share one input system.
class GameplayMapTest : public ContentAssetTest {
protected:
    GameplayMapTest() : ContentAssetTest("input/FPSInputActions.json") {}
};

TEST_F(GameplayMapTest, LookDeltaScalesTheMouseButNotTouch) {
    // The mouse delta is scaled by 0.05 on both axes: 20 becomes 1.0 and -10 becomes -0.5.
    devices.MoveMouse(float2(20.0f, -10.0f));
    devices.Step();
    EXPECT_FLOAT_EQ(Action("LookDelta").ReadValue<float2>().x, 1.0f);
    EXPECT_FLOAT_EQ(Action("LookDelta").ReadValue<float2>().y, -0.5f);

    // Deltas last one frame.
    devices.Step();
    EXPECT_EQ(Action("LookDelta").ReadValue<float2>(), float2(0.0f));

    const InputDeviceId screen = devices.ConnectTouchscreen();
    devices.BeginTouch(screen, 7, float2(100.0f, 100.0f));
    // The touch gets a frame of its own before it moves, so the next frame holds nothing but the
    // movement.
    devices.Step();
    devices.MoveTouch(screen, 7, float2(120.0f, 90.0f));
    devices.Step();
    // Touch keeps its full size, 120 - 100 = 20, and y is flipped to point up: 90 - 100 = -10
    // reads as +10.
    EXPECT_EQ(Action("LookDelta").ReadValue<float2>(), float2(20.0f, 10.0f));
}

TEST_F(GameplayMapTest, OneWheelNotchScrollsMinusTwelve) {
    devices.ScrollWheel(1.0f);
    devices.Step();
    // The sign turns over on the way: a notch of +1 reads as -12.
    EXPECT_FLOAT_EQ(Action("Scroll").ReadValue<float>(), -12.0f);
}

TEST_F(GameplayMapTest, MoveReadsKeysAndStickCappedAtLengthOne) {
    struct Case {
        std::vector<Key> keys;
        float2 expected;
    };
    // Two keys at right angles give (1, 1), of length 1.414; cut to length one, each part is the
    // square root of 0.5, about 0.707.
    const float d = std::sqrt(0.5f);
    const std::vector<Case> cases = {
        {{Keys::Letter('w')}, {0.0f, 1.0f}},
        {{Keys::Letter('s'), Keys::Letter('a')}, {-d, -d}},
        {{Keys::Letter('w'), Keys::Letter('s')}, {0.0f, 0.0f}},
        {{Keys::Letter('d'), Keys::Letter('w')}, {d, d}},
    };
    for (const Case& c : cases) {
        for (const Key key : c.keys) devices.Press(key);
        devices.Step();
        const float2 move = Action("Move").ReadValue<float2>();
        EXPECT_NEAR(move.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(move.y, c.expected.y, 1e-5f);
        // Letting go and stepping brings the action back to rest, so no key leaks into the next
        // case.
        for (const Key key : c.keys) devices.Release(key);
        devices.Step();
        EXPECT_EQ(Action("Move").ReadValue<float2>(), float2(0.0f));
    }

    const InputDeviceId pad = devices.ConnectGamepad();
    devices.SetStick(pad, GamepadStick::Left, float2(0.0f, 1.0f));
    devices.Step();
    EXPECT_NEAR(Action("Move").ReadValue<float2>().y, 1.0f, 1e-5f);
}

TEST_F(GameplayMapTest, MoveReportsStartedPerformedOnEveryChangeAndCanceledAtRest) {
    CallbackRecorder move(Action("Move"));
    devices.Press(Keys::Letter('w'));
    // The second of these frames changes nothing and must add no Performed. The list below has one
    // for W and one for the change of direction when D joins it.
    devices.Step(2);
    devices.Press(Keys::Letter('d'));
    devices.Step();
    devices.Release(Keys::Letter('w'));
    // Both keys go up before a single step, so the action drops straight to rest and reports one
    // Canceled with no Performed for an intermediate direction.
    devices.Release(Keys::Letter('d'));
    devices.Step();
    EXPECT_EQ(move.Phases(),
              (std::vector{Phase::Started, Phase::Performed, Phase::Performed, Phase::Canceled}));
}

TEST_F(GameplayMapTest, SpectatorVerticalIsOneAxisFromKeysAndTriggers) {
    devices.Press(Keys::Letter('q'));
    devices.Step();
    EXPECT_FLOAT_EQ(Action("SpectatorVertical").ReadValue<float>(), -1.0f);
    devices.Release(Keys::Letter('q'));
    // Q goes up and E goes down within one frame, so the axis moves from -1 to 1 without a frame
    // at zero.
    devices.Press(Keys::Letter('e'));
    devices.Step();
    EXPECT_FLOAT_EQ(Action("SpectatorVertical").ReadValue<float>(), 1.0f);
    // E must be up before the triggers are read, or it would still drive the same axis.
    devices.Release(Keys::Letter('e'));

    const InputDeviceId pad = devices.ConnectGamepad();
    devices.SetTrigger(pad, GamepadTrigger::Right, 0.75f);
    devices.SetTrigger(pad, GamepadTrigger::Left, 0.25f);
    devices.Step();
    // The right trigger pushes up and the left one down, so the axis is their difference: 0.75 -
    // 0.25 = 0.5.
    EXPECT_FLOAT_EQ(Action("SpectatorVertical").ReadValue<float>(), 0.5f);
}

// How long a control is held, and what the action reports from press to release.
struct TimingCase {
    const char* name;
    const char* action;
    // Time stepped after the frame that sees the press, so the control is down for slightly longer
    // than this.
    double heldSeconds;
    // The complete list in order; an extra phase fails the case just as a missing one does.
    std::vector<Phase> phases;
    // The interaction expected to perform, or nullopt where the action should cancel without
    // performing.
    std::optional<Kind> performedBy;
};

// GoogleTest finds this overload by argument type and uses it in failure messages, which would
// otherwise show the raw bytes of the struct.
void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter, because the fixture already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class GameplayTimingTest : public GameplayMapTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(GameplayTimingTest, PressHoldRelease) {
    const TimingCase& c = GetParam();
    const InputDeviceId pad = devices.ConnectGamepad();
    CallbackRecorder recorder(Action(c.action));
    // Maps the action's name to the control that drives it. An action with no branch here would
    // get no input, so a new TimingCase for another action needs one too.
    const auto set = [&](bool down) {
        const std::string action = c.action;
        if (action == "Jump") {
            down ? devices.Press(Keys::Space) : devices.Release(Keys::Space);
        }
        if (action == "Reload") {
            down ? devices.Press(Keys::Letter('r')) : devices.Release(Keys::Letter('r'));
        }
        if (action == "Aim") {
            down ? devices.Press(MouseButton::Right) : devices.Release(MouseButton::Right);
        }
        if (action == "Shoot") {
            // 0.3 lies above Shoot's press point of 0.2, so a partial pull already counts as
            // pressed.
            devices.SetTrigger(pad, GamepadTrigger::Right, down ? 0.3f : 0.0f);
        }
    };
    set(true);
    // One frame registers the press before the held time starts to run.
    devices.Step();
    devices.StepFor(c.heldSeconds);
    set(false);
    // The extra frames give a late callback the chance to show up. After a quick tap, for example,
    // no Canceled may follow the Performed.
    devices.Step(3);
    EXPECT_EQ(recorder.Phases(), c.phases);
    if (c.performedBy) {
        // Exactly one Performed is required first, so the loop below cannot pass by finding none
        // to compare.
        ASSERT_EQ(recorder.Count(Phase::Performed), 1u);
        for (const RecordedCallback& call : recorder.calls) {
            if (call.phase == Phase::Performed) {
                EXPECT_EQ(call.interaction, c.performedBy);
            }
        }
    }
}

// The lambda at the end turns each case's name into part of the test name, so names must be unique
// and made of letters and digits. The held times sit on either side of the durations: Shoot held
// for 0.15 s outlasts Hold(0.1) and performs as Hold, while 0.03 s ends before it and leaves the
// press to Tap.
INSTANTIATE_TEST_SUITE_P(
    Interactions, GameplayTimingTest,
    ::testing::Values(
        // Tap only: a quick press performs; holding past the tap time cancels and never performs.
        TimingCase{"TapQuick", "Reload", 0.05, {Phase::Started, Phase::Performed}, Kind::Tap},
        TimingCase{"TapHeldTooLong", "Reload", 0.6, {Phase::Started, Phase::Canceled}, std::nullopt},
        // Tap then Hold: the tap takes a quick press, the hold a long one, with no cancel between.
        TimingCase{"JumpTapped", "Jump", 0.05, {Phase::Started, Phase::Performed}, Kind::Tap},
        TimingCase{"JumpHeld", "Jump", 0.6, {Phase::Started, Phase::Performed, Phase::Canceled}, Kind::Hold},
        // Hold(0.2): performs after its duration, cancels before.
        TimingCase{"AimHeld", "Aim", 0.3, {Phase::Started, Phase::Performed, Phase::Canceled}, Kind::Hold},
        TimingCase{"AimLetGo", "Aim", 0.1, {Phase::Started, Phase::Canceled}, std::nullopt},
        // Hold(0.1) before Tap, both at press point 0.2, on a trigger at 0.3.
        TimingCase{
            "ShootHeld", "Shoot", 0.15, {Phase::Started, Phase::Performed, Phase::Canceled}, Kind::Hold},
        TimingCase{"ShootTapped", "Shoot", 0.03, {Phase::Started, Phase::Performed}, Kind::Tap}),
    [](const ::testing::TestParamInfo<TimingCase>& param) { return std::string(param.param.name); });

TEST_F(GameplayMapTest, HoldPerformsOnceItsDurationHasPassedWhileStillHeld) {
    CallbackRecorder aim(Action("Aim"));
    devices.Press(MouseButton::Right);
    devices.Step();
    devices.StepFor(0.15);
    EXPECT_EQ(aim.Count(Phase::Performed), 0u);
    // The total is now about 0.25 s, past the hold time of 0.2 s. The button is still down, so it
    // is the passing of time that performs, not the release.
    devices.StepFor(0.1);
    EXPECT_EQ(aim.Count(Phase::Performed), 1u);
    EXPECT_EQ(Action("Aim").Phase(), Phase::Performed);
}

TEST_F(GameplayMapTest, PressAndReleaseAreCrossingsOfThePressPoint) {
    // Shoot measures at its interactions' press point 0.2, releasing below 0.15.
    const InputDeviceId pad = devices.ConnectGamepad();
    InputAction& shoot = Action("Shoot");
    struct Frame {
        float trigger;
        bool pressed, pressedThisFrame, releasedThisFrame;
    };
    // The two thresholds differ, so 0.16 keeps the action pressed although it is below 0.2, and
    // only 0.1 releases it. The first 0.1 reports no release because nothing was pressed before
    // it.
    const std::vector<Frame> frames = {
        {0.1f, false, false, false}, {0.25f, true, true, false}, {0.25f, true, false, false},
        {0.16f, true, false, false}, {0.1f, false, false, true}, {0.0f, false, false, false},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        devices.SetTrigger(pad, GamepadTrigger::Right, frames[i].trigger);
        devices.Step();
        EXPECT_EQ(shoot.IsPressed(), frames[i].pressed) << "frame " << i;
        EXPECT_EQ(shoot.WasPressedThisFrame(), frames[i].pressedThisFrame) << "frame " << i;
        EXPECT_EQ(shoot.WasReleasedThisFrame(), frames[i].releasedThisFrame) << "frame " << i;
    }
}

TEST_F(GameplayMapTest, AKeyTappedBetweenTwoFramesStillCountsAsOnePress) {
    devices.Press(Keys::Letter('c'));
    devices.Release(Keys::Letter('c'));
    // Both events arrive before this step, yet the press is reported in this frame and the release
    // in the next one. Reading only the final key state would lose the tap.
    devices.Step();
    EXPECT_TRUE(Action("Crouch").WasPressedThisFrame());
    devices.Step();
    EXPECT_TRUE(Action("Crouch").WasReleasedThisFrame());
}

TEST_F(GameplayMapTest, RightShoulderDrivesDanceAndGrenadeAndTriggersDriveThreeActions) {
    const InputDeviceId pad = devices.ConnectGamepad();
    devices.Press(pad, GamepadButton::RightShoulder);
    devices.SetTrigger(pad, GamepadTrigger::Right, 1.0f);
    devices.Step();
    // One control may drive several actions in the same frame: the shoulder presses Dance and
    // Grenade, and the trigger presses Shoot while also moving SpectatorVertical. None of them
    // uses the input up for the others.
    EXPECT_TRUE(Action("Dance").WasPressedThisFrame());
    EXPECT_TRUE(Action("Grenade").WasPressedThisFrame());
    EXPECT_TRUE(Action("Shoot").WasPressedThisFrame());
    EXPECT_FLOAT_EQ(Action("SpectatorVertical").ReadValue<float>(), 1.0f);
}

TEST_F(GameplayMapTest, BindingMaskKeepsOnlyTheSchemesBindings) {
    const int scheme = asset->FindControlSchemeIndex("AppleMicroGamepad");
    ASSERT_EQ(scheme, 0);
    // The mask takes the scheme's binding group, not its name. Keyboard bindings outside that
    // group then stop driving Move and Jump, while the left stick still works.
    asset->SetBindingMask(asset->ControlSchemes()[scheme].bindingGroup);
    const InputDeviceId pad = devices.ConnectGamepad();
    devices.Press(Keys::Letter('w'));
    devices.Press(Keys::Space);
    devices.Step();
    EXPECT_EQ(Action("Move").ReadValue<float2>(), float2(0.0f));
    EXPECT_FALSE(Action("Jump").IsPressed());
    devices.SetStick(pad, GamepadStick::Left, float2(1.0f, 0.0f));
    devices.Step();
    EXPECT_NEAR(Action("Move").ReadValue<float2>().x, 1.0f, 1e-5f);

    asset->SetBindingMask(std::nullopt);
    devices.Step();
    // Space has been down since before the mask was lifted, so Jump becomes pressed without a new
    // key event.
    EXPECT_TRUE(Action("Jump").IsPressed());
}

TEST_F(GameplayMapTest, DevicesLimitWhichPadIsRead) {
    const InputDeviceId first = devices.ConnectGamepad("First");
    const InputDeviceId second = devices.ConnectGamepad("Second");
    // Only the first pad is listed, so the second pad's button is ignored. The same button on the
    // first pad then shows that the binding itself works.
    asset->SetDevices(std::vector{first});
    devices.Press(second, GamepadButton::East);
    devices.Step();
    EXPECT_FALSE(Action("Finisher").IsPressed());
    devices.Press(first, GamepadButton::East);
    devices.Step();
    EXPECT_TRUE(Action("Finisher").IsPressed());
}

TEST_F(GameplayMapTest, TheMapHasSixteenActionsAndFortyBindings) {
    const InputActionMap* map = asset->FindActionMap("DefaultMap", true);
    ASSERT_EQ(map->Actions().size(), 16u);
    EXPECT_EQ(map->Bindings().size(), 40u);
    // The asset's total equals the map's, so no binding belongs to another map.
    EXPECT_EQ(asset->Bindings().size(), 40u);
    // This flag lets an action report a control that was already held when the action was enabled.
    for (const auto& action : map->Actions()) EXPECT_TRUE(action->InitialStateCheck()) << action->Name();
    // A "map/action" path, a bare name and an id must all lead to the same object, which is why
    // addresses are compared.
    EXPECT_EQ(asset->FindAction("DefaultMap/Jump"), &Action("Jump"));
    EXPECT_EQ(asset->FindAction(Action("Jump").Id()), &Action("Jump"));
    EXPECT_TRUE(asset->Contains(&Action("Jump")));
}

TEST_F(GameplayMapTest, DisplayNamesForPrompts) {
    EXPECT_EQ(Action("Move").GetBindingDisplayString(), "W/A/S/D");
    // With a group given, the text comes from that group's binding; without one, a composite shows
    // its parts joined by slashes.
    EXPECT_EQ(Action("Move").GetBindingDisplayString("AppleMicroGamepad"), "Left Stick");
    EXPECT_EQ(Action("Jump").GetBindingDisplayString(), "Space");
    EXPECT_EQ(Action("Sprint").GetBindingDisplayString(), "Left Shift");
    EXPECT_EQ(Action("SpectatorVertical").GetBindingDisplayString(), "Q/E");
    EXPECT_EQ(Action("Jump").BindingDisplayName(*Action("Jump").Bindings()[1]), "Button South");
}

TEST_F(GameplayMapTest, FindBindingByPathOrGroup) {
    InputBinding mask;
    mask.path = "<Gamepad>/buttonWest";
    InputAction* found = nullptr;
    // The result is an index within the found action's own bindings: Reload and Move both answer
    // 1, which could not be if it counted through the whole asset.
    EXPECT_EQ(asset->FindBinding(mask, found), 1);
    EXPECT_EQ(found, &Action("Reload"));
    // Clears the path, so that the next search goes by group alone.
    mask = InputBinding{};
    mask.groups = "AppleMicroGamepad";
    EXPECT_EQ(asset->FindBinding(mask, found), 1);
    EXPECT_EQ(found, &Action("Move"));
    mask.groups = "Nothing";
    EXPECT_EQ(asset->FindBinding(mask, found), -1);
    // A failed search also resets the output pointer, so the match from the previous call does not
    // linger.
    EXPECT_EQ(found, nullptr);
}

TEST_F(GameplayMapTest, HeldButtonAtEnableReportsAtOnceWithTheInitialStateCheck) {
    asset->Disable();
    devices.Press(Keys::Letter('f'));
    // This step takes in the key press while the asset is disabled, leaving no fresh press for the
    // frame after Enable. Both phases must then come from the key's held state.
    devices.Step();
    CallbackRecorder finisher(Action("Finisher"));
    asset->Enable();
    devices.Step();
    EXPECT_EQ(finisher.Phases(), (std::vector{Phase::Started, Phase::Performed}));
}

TEST_F(GameplayMapTest, DisablingCancelsAndSilencesOnlyThatInstance) {
    InputActionAsset other(system, ReadContent("input/FPSInputActions.json"));
    // A second asset on the same system reads the same key but keeps its own enabled state and
    // action phases.
    other.Enable();
    CallbackRecorder mine(Action("Finisher"));
    CallbackRecorder theirs(*other.FindAction("Finisher", true));
    devices.Press(Keys::Letter('f'));
    devices.Step();
    asset->Disable();
    // No step comes between Disable and this check, so Canceled is raised inside the Disable call.
    EXPECT_EQ(mine.Phases(), (std::vector{Phase::Started, Phase::Performed, Phase::Canceled}));
    EXPECT_EQ(Action("Finisher").Phase(), Phase::Disabled);
    devices.Release(Keys::Letter('f'));
    devices.Step();
    devices.Press(Keys::Letter('f'));
    devices.Step();
    EXPECT_EQ(mine.calls.size(), 3u);
    EXPECT_FALSE(Action("Finisher").IsPressed());
    // The second press reaches the asset that is still enabled, while the disabled one stays at
    // its three calls.
    EXPECT_EQ(theirs.Count(Phase::Performed), 2u);
}

TEST_F(GameplayMapTest, ACallbackMayDestroyAnotherAssetWhoseCallbacksThenDrop) {
    // The other asset was made later, so its callbacks of this frame come after ours.
    auto doomed = std::make_unique<InputActionAsset>(system, ReadContent("input/FPSInputActions.json"));
    doomed->Enable();
    int doomedRaised = 0;
    doomed->FindAction("Finisher", true)->started.Subscribe([&](const InputActionContext&) {
        ++doomedRaised;
    });
    // The reset runs in the middle of a frame in which both assets react to the same key, so
    // callbacks still due for the destroyed asset must be dropped rather than raised.
    Action("Finisher").started.Subscribe([&](const InputActionContext&) { doomed.reset(); });
    devices.Press(Keys::Letter('f'));
    // The second frame checks that input goes on working after the asset has gone.
    devices.Step(2);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(doomedRaised, 0);
    EXPECT_TRUE(Action("Finisher").IsPressed());
}

}  // namespace
}  // namespace bm::testing
