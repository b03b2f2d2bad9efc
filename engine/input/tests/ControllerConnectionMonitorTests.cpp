// Gamepad counting through the name filters, and what adding and removing pads announces.
#include "engine/input/ControllerConnectionMonitor.h"
#include "engine/input/SyntheticDevices.h"

#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// These tests connect and disconnect synthetic gamepads and check what the monitor makes of them
// in its flags, its announcements and its log lines. The monitor watches the device list of an
// InputSystem, while SyntheticDevices changes that same list, so a connect or disconnect shows in
// the flags without any frame being stepped. The gamepad flag and the controller flag follow
// different name filters and can disagree for one pad. Subscribers hear a status only for some
// changes, so the tests check flags and announcements separately.
TEST(ControllerConnectionMonitor, NameFilters) {
    struct Case {
        const char* name;
        bool gamepad;
        bool controller;
    };
    const std::vector<Case> cases = {
        {"Xbox Wireless Controller", true, true},
        {"iOSGameController", false, false},
        {"AndroidGamepadWithDpadButtons", false, false},
        {"MicroGamepad", true, false},
        {"Apple MicroGamepad Remote", true, false},
        {"microgamepad", true, true},  // the filters are case-sensitive
    };
    for (const Case& c : cases) {
        // A new system for each case keeps pads of earlier cases out of the count.
        InputSystem system;
        SyntheticDevices devices(system);
        devices.ConnectGamepad(c.name);
        // The pad is already connected here and Start is not called, so the flags must come from a
        // count made during construction.
        ControllerConnectionMonitor monitor(system.Devices());
        EXPECT_EQ(monitor.IsGamepadConnected, c.gamepad) << c.name;
        EXPECT_EQ(monitor.IsGamepadAtteched(), c.gamepad) << c.name;
        EXPECT_EQ(monitor.IsControllerConnected, c.controller) << c.name;
        EXPECT_EQ(monitor.IsControllerAtteched(), c.controller) << c.name;
    }
}

TEST(ControllerConnectionMonitor, StartAnnouncesOnceAndChangesAnnounceTheirKind) {
    InputSystem system;
    SyntheticDevices devices(system);
    ControllerConnectionMonitor monitor(system.Devices());
    std::vector<DeviceStatus> heard;
    monitor.OnDeviceConnectionStatusChanged.Subscribe([&](DeviceStatus status) { heard.push_back(status); });
    monitor.Start();
    // With no pads, Start still announces, and this entry stays first in the list compared at the
    // end.
    EXPECT_EQ(heard, std::vector{DeviceStatus::Disconnected});

    LogCapture log;
    const InputDeviceId pad = devices.ConnectGamepad("Pad", "Wireless Pad");
    EXPECT_TRUE(monitor.IsGamepadConnected);
    EXPECT_TRUE(monitor.IsControllerConnected);
    // The log line shows the second argument of ConnectGamepad, not the device name "Pad".
    EXPECT_TRUE(log.Contains("[ControllerConnectionMonitor] Controller connected: Wireless Pad"));
    devices.Disconnect(pad);
    EXPECT_FALSE(monitor.IsGamepadConnected);
    EXPECT_FALSE(monitor.IsControllerConnected);
    EXPECT_TRUE(log.Contains("[ControllerConnectionMonitor] Controller disconnected: Wireless Pad"));
    EXPECT_EQ(heard,
              (std::vector{DeviceStatus::Disconnected, DeviceStatus::Connected, DeviceStatus::Disconnected}));
}

TEST(ControllerConnectionMonitor, RemovingOneOfTwoPadsKeepsTheOtherConnected) {
    InputSystem system;
    SyntheticDevices devices(system);
    ControllerConnectionMonitor monitor(system.Devices());
    std::vector<DeviceStatus> heard;
    monitor.OnDeviceConnectionStatusChanged.Subscribe([&](DeviceStatus status) { heard.push_back(status); });
    const InputDeviceId first = devices.ConnectGamepad("First");
    const InputDeviceId second = devices.ConnectGamepad("Second");
    // Drops whatever the two connects announced, so that only the removals are judged below.
    heard.clear();

    devices.Disconnect(first);
    EXPECT_TRUE(monitor.IsGamepadConnected);
    EXPECT_TRUE(monitor.IsControllerConnected);
    // One pad is left, so both flags hold and no Disconnected goes out until the second removal.
    EXPECT_TRUE(heard.empty());

    devices.Disconnect(second);
    EXPECT_FALSE(monitor.IsGamepadConnected);
    EXPECT_EQ(heard, std::vector{DeviceStatus::Disconnected});
}

TEST(ControllerConnectionMonitor, SilentPadsAnnounceNothingButAreRecounted) {
    InputSystem system;
    SyntheticDevices devices(system);
    ControllerConnectionMonitor monitor(system.Devices());
    int heard = 0;
    monitor.OnDeviceConnectionStatusChanged.Subscribe([&](DeviceStatus) { ++heard; });
    // This pad counts as a controller but not as a gamepad, and it comes and goes without an
    // announcement. The flags must therefore be read directly, since the event does not cover each
    // change.
    const InputDeviceId pad = devices.ConnectGamepad("Extended Pad", "iOS Gamepad");
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(monitor.IsGamepadConnected);
    EXPECT_TRUE(monitor.IsControllerConnected);
    devices.Disconnect(pad);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(monitor.IsControllerConnected);

    // Disabled, the monitor hears nothing at all.
    monitor.Disable();
    devices.ConnectGamepad("Pad");
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(monitor.IsControllerConnected);
}

}  // namespace
}  // namespace bm
