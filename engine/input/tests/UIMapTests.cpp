// The UI action map of content/input: shared buttons, taps, pass-through actions and schemes.
#include "InputTestSupport.h"

namespace bm::testing {
namespace {

using Phase = InputActionPhase;

// Plays device input step by step against the UI asset and checks which phases its actions report.
// A gamepad is connected for every test; a touchscreen is added only where one is needed.
// Recorders are created before the input they should hear, and a change to a device is followed by
// a Step() before the actions are checked.
class UIMapTest : public ContentAssetTest {
protected:
    UIMapTest() : ContentAssetTest("input/UIInputActions.json"), pad(devices.ConnectGamepad()) {}

    // Press and release each get a step of their own. In a single step the button might never be
    // seen down, and one step is short enough to count as a tap.
    void TapButton(GamepadButton button) {
        devices.Press(pad, button);
        devices.Step();
        devices.Release(pad, button);
        devices.Step();
    }

    InputDeviceId pad;
};

TEST_F(UIMapTest, NorthButtonTapPerformsWeaponSwitchAndMissionsToggle) {
    CallbackRecorder weaponSwitch(Action("WeaponSwitch"));
    CallbackRecorder missions(Action("MissionsToggle"));
    TapButton(GamepadButton::North);
    // Both actions share the button and neither takes it from the other. The tap ends in
    // Performed, with no Canceled after it.
    EXPECT_EQ(weaponSwitch.Phases(), (std::vector{Phase::Started, Phase::Performed}));
    EXPECT_EQ(missions.Phases(), (std::vector{Phase::Started, Phase::Performed}));
}

TEST_F(UIMapTest, EscapeDrivesCancelOnPressAndToggleMenuOnTheTap) {
    CallbackRecorder cancel(Action("Cancel"));
    CallbackRecorder menu(Action("ToggleMenu"));
    devices.Press(Keys::Escape);
    devices.Step();
    EXPECT_EQ(cancel.Count(Phase::Performed), 1u);
    // Cancel has already performed while the key is down, but the menu must wait, since only the
    // release tells a tap from a hold.
    EXPECT_EQ(menu.Count(Phase::Performed), 0u);
    devices.Release(Keys::Escape);
    devices.Step();
    EXPECT_EQ(menu.Count(Phase::Performed), 1u);
}

TEST_F(UIMapTest, TapActionsPerformOnlyOnAShortPressAndRelease) {
    for (const auto& [name, button] :
         {std::pair{"Dance", GamepadButton::DpadDown}, std::pair{"ToggleMap", GamepadButton::DpadUp}}) {
        CallbackRecorder recorder(Action(name));
        devices.Press(pad, button);
        // Holding for a second outlasts the tap, so the release performs nothing. The TapButton()
        // below shows that the failed tap does not block the next one.
        devices.StepFor(1.0);
        EXPECT_EQ(recorder.Count(Phase::Performed), 0u) << name;
        devices.Release(pad, button);
        devices.Step();
        EXPECT_EQ(recorder.Count(Phase::Performed), 0u) << name;
        TapButton(button);
        EXPECT_EQ(recorder.Count(Phase::Performed), 1u) << name;
    }
}

TEST_F(UIMapTest, NavigatePassesEveryChangeThrough) {
    CallbackRecorder navigate(Action("Navigate"));
    devices.Press(Keys::DownArrow);
    devices.Step(3);
    devices.Release(Keys::DownArrow);
    devices.Step();
    // Holding the key for three steps adds no calls, as only changes are reported. The release
    // arrives as a second Performed with a zero value, where other actions would report Canceled.
    ASSERT_EQ(navigate.Phases(), (std::vector{Phase::Performed, Phase::Performed}));
    EXPECT_EQ(navigate.calls[0].value.value, float2(0.0f, -1.0f));
    EXPECT_EQ(navigate.calls[1].value.value, float2(0.0f));

    devices.SetStick(pad, GamepadStick::Right, float2(1.0f, 0.0f));
    devices.Step();
    EXPECT_NEAR(Action("Navigate").ReadValue<float2>().x, 1.0f, 1e-5f);
}

TEST_F(UIMapTest, FireIgnoresAButtonHeldWhenEnabledUntilItIsPressedAgain) {
    asset->Disable();
    // The button goes down while the asset is disabled, so enabling it meets a control that is
    // already held. That must not fire a click the user made earlier; a release and a new press
    // are needed.
    devices.Press(MouseButton::Left);
    devices.Step();
    asset->Enable();
    CallbackRecorder fire(Action("Fire"));
    devices.Step(3);
    EXPECT_TRUE(fire.calls.empty());
    EXPECT_FALSE(Action("Fire").IsPressed());
    devices.Release(MouseButton::Left);
    devices.Step();
    devices.Press(MouseButton::Left);
    devices.Step();
    EXPECT_EQ(fire.Count(Phase::Performed), 1u);
}

TEST_F(UIMapTest, TouchesFeedPointClickAndTheTapOfFire) {
    const InputDeviceId screen = devices.ConnectTouchscreen();
    CallbackRecorder fire(Action("Fire"));
    devices.BeginTouch(screen, 1, float2(10.0f, 20.0f));
    devices.Step();
    EXPECT_EQ(Action("Point").ReadValue<float2>(), float2(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(Action("Click").ReadValue<float>(), 1.0f);
    // Fire performs when the finger lifts, as the touch was short. Click is read as zero only
    // after one further step.
    devices.EndTouch(screen, 1, float2(10.0f, 20.0f));
    devices.Step();
    EXPECT_EQ(fire.Count(Phase::Performed), 1u);
    devices.Step();
    EXPECT_FLOAT_EQ(Action("Click").ReadValue<float>(), 0.0f);
}

TEST_F(UIMapTest, SchemesAndTheirDevices) {
    ASSERT_EQ(asset->ControlSchemes().size(), 5u);
    const auto scheme = [this](const char* name) {
        // FindControlSchemeIndex gives -1 for an unknown name, which is no valid index here, so
        // this helper is only for schemes that exist.
        return asset->ControlSchemes()[asset->FindControlSchemeIndex(name)];
    };
    // The list holds the fixture's gamepad but no touchscreen, as this test connects none, so the
    // Touch scheme is not satisfied.
    const std::vector<InputDeviceInfo> attached = system.Devices().Devices();
    EXPECT_TRUE(scheme("Keyboard&Mouse").IsSatisfiedBy(attached));
    EXPECT_TRUE(scheme("Gamepad").IsSatisfiedBy(attached));
    EXPECT_FALSE(scheme("Touch").IsSatisfiedBy(attached));
    EXPECT_FALSE(scheme("XR").IsSatisfiedBy(attached));
    EXPECT_EQ(asset->FindControlSchemeIndex("Nothing"), -1);

    // Under the gamepad scheme the keyboard no longer navigates and the pad's bindings remain.
    asset->SetBindingMask("Gamepad");
    devices.Press(Keys::Letter('w'));
    devices.Step();
    EXPECT_EQ(Action("Navigate").ReadValue<float2>(), float2(0.0f));
    EXPECT_EQ(Action("Fire").GetBindingDisplayString(), "Right Trigger");
    // A group passed explicitly takes the place of the asset's mask, so the keyboard bindings can
    // be shown while the gamepad scheme is active.
    EXPECT_EQ(Action("Navigate").GetBindingDisplayString("Keyboard&Mouse"), "W/A/S/D");
}

TEST_F(UIMapTest, EveryActionOfBothMapsIsThere) {
    // These counts follow the content file, so adding or removing an action there means changing
    // them here.
    EXPECT_EQ(asset->FindActionMap("Player", true)->Actions().size(), 3u);
    EXPECT_EQ(asset->FindActionMap("UI", true)->Actions().size(), 17u);
    EXPECT_THROW(asset->FindActionMap("Vehicle", true), InputActionError);
    EXPECT_EQ(asset->FindAction("Player/Move")->Map().Name(), "Player");
    // Without the second argument a missing action gives null, while the map lookup above, asked
    // with true, throws. The path ties the name to its map, so Move of Player is not found under
    // UI.
    EXPECT_EQ(asset->FindAction("UI/Move"), nullptr);
}

}  // namespace
}  // namespace bm::testing
