// Device state: dead zones, triggers, touches, device events, and the platform requests.
#include "engine/input/SyntheticDevices.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// These tests set raw device input and read the state InputDevices keeps, mostly without going
// through actions. SyntheticDevices writes into the device state of an InputSystem at once, and
// Step moves to the next frame, which clears touch deltas and drops ended touches. The remaining
// tests cover the order of device change events, and rumble and cursor requests, which travel the
// other way, from the system to the synthetic devices.
TEST(InputDevices, StickDeadZoneRescalesTheRestOfTheTravel) {
    struct Case {
        float2 raw;
        float expectedLength;
    };
    // Lengths between the limits are stretched to 0..1: 0.525 gives (0.525 - 0.125) / 0.8 = 0.5.
    // The corner (1, 1) has length 1.414, beyond the upper limit, and is held at 1.
    const StickDeadZone zone;  // 0.125 .. 0.925
    for (const Case& c : std::vector<Case>{{{0.1f, 0.0f}, 0.0f},
                                           {{0.0f, -0.125f}, 0.0f},
                                           {{0.525f, 0.0f}, 0.5f},
                                           {{0.0f, 0.925f}, 1.0f},
                                           {{1.0f, 1.0f}, 1.0f}}) {
        const float2 v = InputDevices::ApplyDeadZone(c.raw, zone);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), c.expectedLength, 1e-5f) << c.raw.x << "," << c.raw.y;
        if (c.expectedLength > 0.0f) {
            // The cross product of two parallel vectors is zero. A result of length zero has no
            // direction, so it is left out.
            EXPECT_NEAR(v.x * c.raw.y - v.y * c.raw.x, 0.0f, 1e-5f);  // same direction
        }
    }
}

TEST(InputDevices, TriggersStayWithinZeroToOne) {
    InputSystem system;
    SyntheticDevices devices(system);
    const InputDeviceId pad = devices.ConnectGamepad();
    devices.SetTrigger(pad, GamepadTrigger::Left, 1.5f);
    devices.SetTrigger(pad, GamepadTrigger::Right, -0.5f);
    // No step is needed, because the value is limited as it is written into the state.
    EXPECT_EQ(system.Devices().GamepadStates()[0].leftTrigger, 1.0f);
    EXPECT_EQ(system.Devices().GamepadStates()[0].rightTrigger, 0.0f);
}

TEST(InputDevices, TouchesHaveIdsAndPerFrameDeltas) {
    InputSystem system;
    SyntheticDevices devices(system);
    const InputDeviceId screen = devices.ConnectTouchscreen();
    const int first = devices.BeginTouch(screen, 100, float2(10.0f, 10.0f));
    const int second = devices.BeginTouch(screen, 200, float2(50.0f, 50.0f));
    // Touch ids count up from 1 and are separate from the finger numbers 100 and 200 passed in.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    devices.MoveTouch(screen, 200, float2(55.0f, 40.0f));
    devices.MoveTouch(screen, 200, float2(60.0f, 40.0f));
    const auto& touches = system.Devices().TouchscreenStates()[0].touches;
    // Moves within one frame add up: x goes 50, 55, 60 for a total of 10, and y falls from 50 to
    // 40, which reads as +10.
    EXPECT_EQ(touches[1].delta, float2(10.0f, 10.0f));  // y up
    devices.Step();
    EXPECT_EQ(touches[1].delta, float2(0.0f));

    devices.EndTouch(screen, 100, float2(10.0f, 10.0f));
    // The ended touch stays in the list until the next step, but it no longer counts as primary,
    // so the second touch takes over.
    EXPECT_EQ(InputDevices::PrimaryTouch(system.Devices().TouchscreenStates()[0])->touchId, second);
    devices.Step();
    ASSERT_EQ(system.Devices().TouchscreenStates()[0].touches.size(), 1u);
    // The same finger down again is a new touch.
    devices.EndTouch(screen, 200, float2(0.0f));
    EXPECT_EQ(devices.BeginTouch(screen, 200, float2(0.0f)), 3);
}

TEST(InputDevices, AddAndRemoveAreAnnouncedAfterTheListChanged) {
    InputSystem system;
    SyntheticDevices devices(system);
    std::vector<std::pair<std::string, InputDeviceChange>> heard;
    system.Devices().OnDeviceChange.Subscribe([&](const InputDeviceInfo& device, InputDeviceChange change) {
        heard.emplace_back(device.name, change);
        const bool listed = system.Devices().FindDevice(device.id) != nullptr;
        // Runs inside the event: an added device can already be found, and a removed one no longer
        // can.
        EXPECT_EQ(listed, change == InputDeviceChange::Added);
    });
    const InputDeviceId pad = devices.ConnectGamepad("Pad");
    devices.Press(pad, GamepadButton::South);
    EXPECT_TRUE(devices.Disconnect(pad));
    // The second attempt finds no such device, returns false and must not announce another
    // removal.
    EXPECT_FALSE(devices.Disconnect(pad));
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, InputDeviceChange>>{
                         {"Pad", InputDeviceChange::Added}, {"Pad", InputDeviceChange::Removed}}));
    EXPECT_TRUE(system.Devices().Gamepads().empty());
}

TEST(InputDevices, RumbleAndCursorLockGoThroughTheBackend) {
    InputSystem system;
    {
        SyntheticDevices devices(system);
        const InputDeviceId pad = devices.ConnectGamepad();
        // The strength of 2.0 is accepted but limited to 1.0 by the time it is recorded below.
        EXPECT_TRUE(system.Rumble(pad, 2.0f, 0.5f, 0.25f));
        EXPECT_FALSE(system.Rumble(system.Devices().KeyboardId(), 1.0f, 1.0f, 1.0f));
        // The refused keyboard request must leave no record, so only the pad's rumble is counted.
        ASSERT_EQ(devices.Rumbles().size(), 1u);
        EXPECT_EQ(devices.Rumbles()[0].lowFrequency, 1.0f);
        EXPECT_TRUE(system.SetCursorLocked(true));
        EXPECT_TRUE(devices.CursorLocked());
        EXPECT_TRUE(system.CursorLocked());
    }
    // The inner block has ended and destroyed the synthetic devices, while the system lives on. A
    // request made now must return false rather than reach the destroyed object.
    EXPECT_FALSE(system.Rumble(1, 1.0f, 1.0f, 1.0f));
}

}  // namespace
}  // namespace bm
