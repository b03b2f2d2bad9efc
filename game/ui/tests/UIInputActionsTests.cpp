// The UI action wrapper over the content asset, driven by synthetic devices.
#include "game/ui/UIInputActions.h"

#include "engine/input/InputActionsContent.h"
#include "engine/input/SyntheticDevices.h"
#include "engine/input/tests/InputMapEditing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace game {
namespace {

using bm::InputActionPhase;

using bm::testing::RemoveAction;

// Runs the action wrapper on the content asset's own text and checks the callbacks it makes. The
// fixture builds the wrapper and enables it; a test then adds a UIRecorder to the UI map, presses
// and releases a synthetic control with a Step after each, and compares the names that reached
// Performed. The last test goes without the fixture, because it edits the parsed text and needs
// construction to fail.
std::string AssetText() {
    return bm::ReadInputActionsText(std::filesystem::path(BM_SOURCE_DIR) / "content",
                                    UIInputActions::kAssetName);
}

// Stores the callbacks in the order they arrive, so a test can check which action came first as
// well as which ones fired.
class UIRecorder : public IUIActions {
public:
    std::vector<std::pair<std::string, InputActionPhase>> calls;

    // Leaves out the other phases of a press but keeps order and repeats, so an action performed
    // twice is listed twice.
    std::vector<std::string> Performed() const {
        std::vector<std::string> names;
        for (const auto& call : calls) {
            if (call.second == InputActionPhase::Performed) names.push_back(call.first);
        }
        return names;
    }

// The argument gives both the method name and the recorded string, so the two can't drift apart:
// BM_RECORD(Click) overrides OnClick and records "Click".
#define BM_RECORD(Name)                                             \
    void On##Name(const bm::InputActionContext& context) override { \
        calls.emplace_back(#Name, context.Phase());                 \
    }
    BM_RECORD(Navigate)
    BM_RECORD(Submit)
    BM_RECORD(Cancel)
    BM_RECORD(Point)
    BM_RECORD(Click)
    BM_RECORD(ScrollWheel)
    BM_RECORD(MiddleClick)
    BM_RECORD(RightClick)
    BM_RECORD(TrackedDevicePosition)
    BM_RECORD(TrackedDeviceOrientation)
    BM_RECORD(SwitchPanel)
    BM_RECORD(ToggleMenu)
    BM_RECORD(ToggleLeaderBoard)
    BM_RECORD(ToggleMap)
    BM_RECORD(Dance)
    BM_RECORD(WeaponSwitch)
    BM_RECORD(MissionsToggle)
#undef BM_RECORD
};

class UIInputActionsTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not the order listed here: system has to
    // come before devices and actions, which take it, and devices before pad.
    UIInputActionsTest() : devices(system), actions(system, AssetText()), pad(devices.ConnectGamepad()) {
        actions.Enable();
    }

    bm::InputSystem system;
    bm::SyntheticDevices devices;
    UIInputActions actions;
    bm::InputDeviceId pad;
};

TEST_F(UIInputActionsTest, NorthButtonPerformsWeaponSwitchAndMissionsToggle) {
    UIRecorder receiver;
    actions.UI().AddCallbacks(&receiver);
    // The second add of the same receiver is deliberate: each name is still expected once, so a
    // repeated add must not double the callbacks.
    actions.UI().AddCallbacks(&receiver);
    devices.Press(pad, bm::GamepadButton::North);
    devices.Step();
    devices.Release(pad, bm::GamepadButton::North);
    devices.Step();
    EXPECT_EQ(receiver.Performed(), (std::vector<std::string>{"WeaponSwitch", "MissionsToggle"}));
}

TEST_F(UIInputActionsTest, EscapeGoesBackBeforeItTogglesTheMenu) {
    UIRecorder receiver;
    actions.UI().AddCallbacks(&receiver);
    devices.Press(bm::Keys::Escape);
    devices.Step();
    devices.Release(bm::Keys::Escape);
    devices.Step();
    // One key drives both actions, and the vector comparison fixes their order as well as their
    // presence.
    EXPECT_EQ(receiver.Performed(), (std::vector<std::string>{"Cancel", "ToggleMenu"}));
}

TEST_F(UIInputActionsTest, MapsAndSchemes) {
    EXPECT_EQ(actions.Player().Get().Name(), "Player");
    EXPECT_EQ(actions.UI().Get().Name(), "UI");
    EXPECT_EQ(actions.Player().Look().Name(), "Look");
    EXPECT_EQ(actions.UI().MissionsToggle().Name(), "MissionsToggle");
    EXPECT_EQ(actions.KeyboardMouseScheme().name, "Keyboard&Mouse");
    EXPECT_EQ(actions.GamepadScheme().name, "Gamepad");
    EXPECT_EQ(actions.TouchScheme().name, "Touch");
    EXPECT_EQ(actions.JoystickScheme().name, "Joystick");
    EXPECT_EQ(actions.XRScheme().name, "XR");
    // Disabling one map must leave the other enabled.
    actions.UI().Disable();
    EXPECT_FALSE(actions.UI().Enabled());
    EXPECT_TRUE(actions.Player().Enabled());
}

TEST(UIInputActions, AMissingActionFailsConstructionWithItsName) {
    nlohmann::json asset = nlohmann::json::parse(AssetText());
    // Relies on the map that holds MissionsToggle being the second one in the asset; reordering
    // the maps there breaks this edit.
    auto& map = asset["maps"][1];
    RemoveAction(map, "MissionsToggle");
    bm::InputSystem system;
    try {
        UIInputActions actions(system, asset.dump());
        FAIL() << "constructed";
    } catch (const bm::InputActionError& error) {
        // The quotes are part of the search, so the message has to name the action exactly as the
        // asset spells it.
        EXPECT_NE(std::string(error.what()).find("'MissionsToggle'"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace game
