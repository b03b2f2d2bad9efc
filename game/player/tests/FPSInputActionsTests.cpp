// The gameplay action wrapper over the content asset, driven by synthetic devices.
#include "game/player/FPSInputActions.h"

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

// Reads the real asset from the source tree, so a renamed, reordered or rebound action in the
// content shows up in these tests. It returns text because the wrapper is constructed from text,
// which also lets a test edit it first.
std::string AssetText() {
    return bm::ReadInputActionsText(std::filesystem::path(BM_SOURCE_DIR) / "content",
                                    FPSInputActions::kAssetName);
}

// Keeps each callback as an action name and phase, in order of arrival, so a test can tell both a
// missing call and a doubled one.
class Recorder : public IDefaultMapActions {
public:
    std::vector<std::pair<std::string, InputActionPhase>> calls;

    size_t Count(const std::string& action, InputActionPhase phase) const {
        size_t n = 0;
        // The && binds tighter than the ?:, so a call adds 1 only when both its name and its phase
        // match.
        for (const auto& call : calls) n += call.first == action && call.second == phase ? 1 : 0;
        return n;
    }

// The name is used twice, pasted into the method and turned into the recorded string, so
// Count("Reload", ...) finds what OnReload saw. Because of override, a name the interface does not
// declare fails to compile.
#define BM_RECORD(Name)                                             \
    void On##Name(const bm::InputActionContext& context) override { \
        calls.emplace_back(#Name, context.Phase());                 \
    }
    BM_RECORD(Move)
    BM_RECORD(LookDelta)
    BM_RECORD(LookConst)
    BM_RECORD(Scroll)
    BM_RECORD(Jump)
    BM_RECORD(Crouch)
    BM_RECORD(Sprint)
    BM_RECORD(Shoot)
    BM_RECORD(Aim)
    BM_RECORD(SpectatorVertical)
    BM_RECORD(Dance)
    BM_RECORD(Finisher)
    BM_RECORD(Grenade)
    BM_RECORD(Reload)
    BM_RECORD(ToggleMenu)
    BM_RECORD(ToggleLeaderBoard)
#undef BM_RECORD
};

class FPSInputActionsTest : public ::testing::Test {
protected:
    // The actions start enabled, so a test can send input straight away.
    FPSInputActionsTest() : devices(system), actions(system, AssetText()) { actions.Enable(); }

    // The declaration order matters: members are built from top to bottom, and both the devices
    // and the actions take the system in their constructors.
    bm::InputSystem system;
    bm::SyntheticDevices devices;
    FPSInputActions actions;
};

TEST_F(FPSInputActionsTest, AccessorsAreTheNamedActionsOfDefaultMap) {
    const DefaultMapActions map = actions.DefaultMap();
    EXPECT_EQ(map.Get().Name(), "DefaultMap");
    const std::vector<std::pair<bm::InputAction*, const char*>> named = {
        {&map.Move(), "Move"},
        {&map.LookDelta(), "LookDelta"},
        {&map.LookConst(), "LookConst"},
        {&map.Scroll(), "Scroll"},
        {&map.Jump(), "Jump"},
        {&map.Crouch(), "Crouch"},
        {&map.Sprint(), "Sprint"},
        {&map.Shoot(), "Shoot"},
        {&map.Aim(), "Aim"},
        {&map.SpectatorVertical(), "SpectatorVertical"},
        {&map.Dance(), "Dance"},
        {&map.Finisher(), "Finisher"},
        {&map.Grenade(), "Grenade"},
        {&map.Reload(), "Reload"},
        {&map.ToggleMenu(), "ToggleMenu"},
        {&map.ToggleLeaderBoard(), "ToggleLeaderBoard"}};
    // Fatal on a mismatch, because the loop below indexes the asset's actions by the position in
    // this list.
    ASSERT_EQ(actions.Actions().size(), named.size());
    for (size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i].first->Name(), named[i].second);
        EXPECT_EQ(actions.Actions()[i], named[i].first);  // asset order is the interface's order
    }
    EXPECT_EQ(actions.AppleMicroGamepadScheme().name, "AppleMicroGamepad");
    EXPECT_TRUE(map.Enabled());
}

// Both factors can be read from the numbers: a mouse move of (20, -10) gives a look of (1, -0.5),
// which is 0.05 per unit, and one notch of +1 gives -12, sign turned.
TEST_F(FPSInputActionsTest, MouseLookIsScaledAndAWheelNotchScrollsMinusTwelve) {
    devices.MoveMouse(bm::float2(20.0f, -10.0f));
    devices.ScrollWheel(1.0f);
    devices.Step();
    EXPECT_EQ(actions.DefaultMap().LookDelta().ReadValue<bm::float2>(), bm::float2(1.0f, -0.5f));
    EXPECT_FLOAT_EQ(actions.DefaultMap().Scroll().ReadValue<float>(), -12.0f);
}

// One press must give one Started and one Performed; a receiver subscribed twice would count 2 of
// each.
TEST_F(FPSInputActionsTest, AddingCallbacksTwiceSubscribesOnce) {
    Recorder receiver;
    actions.DefaultMap().AddCallbacks(&receiver);
    actions.DefaultMap().AddCallbacks(&receiver);
    devices.Press(bm::Keys::Letter('f'));
    devices.Step();
    EXPECT_EQ(receiver.Count("Finisher", InputActionPhase::Started), 1u);
    EXPECT_EQ(receiver.Count("Finisher", InputActionPhase::Performed), 1u);

    Recorder replacement;
    // The swap happens while the key is still held, so the Canceled from the release shows who is
    // subscribed: the replacement gets it and the earlier receiver does not.
    actions.DefaultMap().SetCallbacks(&replacement);
    devices.Release(bm::Keys::Letter('f'));
    devices.Step();
    EXPECT_EQ(receiver.Count("Finisher", InputActionPhase::Canceled), 0u);
    EXPECT_EQ(replacement.Count("Finisher", InputActionPhase::Canceled), 1u);

    actions.DefaultMap().RemoveCallbacks(&replacement);
    devices.Press(bm::Keys::Letter('f'));
    devices.Step();
    // The single call is the Canceled from before; the press after RemoveCallbacks must add
    // nothing.
    EXPECT_EQ(replacement.calls.size(), 1u);
}

// One button is bound to two actions, and neither may swallow it. The release gets its own step
// because a tap is complete only once the button is let go.
TEST_F(FPSInputActionsTest, TheGamepadsRightShoulderReachesDanceAndGrenadeReceivers) {
    Recorder receiver;
    actions.DefaultMap().AddCallbacks(&receiver);
    const bm::InputDeviceId pad = devices.ConnectGamepad();
    devices.Press(pad, bm::GamepadButton::RightShoulder);
    devices.Step();
    devices.Release(pad, bm::GamepadButton::RightShoulder);
    devices.Step();
    EXPECT_EQ(receiver.Count("Dance", InputActionPhase::Performed), 1u);
    EXPECT_EQ(receiver.Count("Grenade", InputActionPhase::Performed), 1u);  // a Tap
}

TEST_F(FPSInputActionsTest, DisposeUnsubscribesAndMayBeRepeated) {
    Recorder receiver;
    actions.DefaultMap().AddCallbacks(&receiver);
    actions.Dispose();
    // The second call must do no harm, and the press that follows must reach nobody.
    actions.Dispose();
    devices.Press(bm::Keys::Space);
    devices.Step();
    EXPECT_TRUE(receiver.calls.empty());
}

// Uses no fixture, since the constructor itself has to throw. FAIL is reached only if it did not,
// and the message must hold the action's name in single quotes.
TEST(FPSInputActions, AMissingActionFailsConstructionWithItsName) {
    nlohmann::json asset = nlohmann::json::parse(AssetText());
    auto& map = asset["maps"][0];
    RemoveAction(map, "Reload");
    bm::InputSystem system;
    try {
        FPSInputActions actions(system, asset.dump());
        FAIL() << "constructed";
    } catch (const bm::InputActionError& error) {
        EXPECT_NE(std::string(error.what()).find("'Reload'"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace game
