// Tells screens whether a gamepad is attached: counts the attached pads through name filters and
// announces connects and disconnects, so menus switch between touch and gamepad presentation.
#pragma once

#include "engine/input/DeviceStatus.h"
#include "engine/input/InputDevices.h"
#include "engine/scene/StaticEvent.h"

#include <string>
#include <vector>

namespace bm {

struct ControllerNameFilters {
    // Pads built into phones; they never count as gamepads (case-sensitive substrings).
    std::vector<std::string> builtInPads = {"iOSGameController", "AndroidGamepadWithDpadButtons"};
    // Remotes count as gamepads but not as full controllers.
    std::vector<std::string> remotes = {"MicroGamepad"};
    // Pads with this display name come and go without an announcement.
    std::string silentDisplayName = "iOS Gamepad";
};

class ControllerConnectionMonitor {
public:
    // Counts the attached pads at once.
    explicit ControllerConnectionMonitor(InputDevices& devices, ControllerNameFilters filters = {});
    ~ControllerConnectionMonitor();
    ControllerConnectionMonitor(const ControllerConnectionMonitor&) = delete;
    ControllerConnectionMonitor& operator=(const ControllerConnectionMonitor&) = delete;

    StaticEvent<DeviceStatus> OnDeviceConnectionStatusChanged;

    // As last counted or announced.
    bool IsGamepadConnected = false;
    // Recounted on every device change.
    bool IsControllerConnected = false;

    // Counts the pads passing the built-in filter, logging each, and stores the answer.
    bool IsGamepadAtteched();
    // Counts the pads passing both filters, logging each; stores nothing.
    bool IsControllerAtteched() const;

    // Before the first frame: announces the current state once.
    void Start();
    // Listening to device changes while enabled (it is from creation).
    void Enable();
    void Disable();

private:
    bool Counts(const InputDeviceInfo& pad, bool excludeRemotes) const;
    void OnDeviceChange(const InputDeviceInfo& device, InputDeviceChange change);

    InputDevices& devices_;
    ControllerNameFilters filters_;
    EventSubscription subscription_;
};

}  // namespace bm
