// Gamepad counting and connection announcements.
#include "engine/input/ControllerConnectionMonitor.h"

#include "engine/core/Log.h"

namespace bm {

namespace {

// Keeps two flags about attached pads, one that counts remotes and one that does not, and raises
// an event when a gamepad comes or goes. Construction counts the pads and subscribes to device
// changes; Start then announces the stored state, and later changes arrive through OnDeviceChange.
// Pads are told apart by substrings of their names, and empty filter entries are skipped because
// an empty string is found in every name.
bool ContainsAny(const std::string& name, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        if (!part.empty() && name.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

ControllerConnectionMonitor::ControllerConnectionMonitor(InputDevices& devices, ControllerNameFilters filters)
    : devices_(devices), filters_(std::move(filters)) {
    IsGamepadConnected = IsGamepadAtteched();
    IsControllerConnected = IsControllerAtteched();
    Enable();
}

ControllerConnectionMonitor::~ControllerConnectionMonitor() {
    // The subscribed lambda holds this, so the subscription must end before the object does.
    Disable();
}

// Built-in pads are refused in both modes, remotes only when excludeRemotes is set. With the
// default filters a pad named "MicroGamepad" passes for IsGamepadAtteched and fails for
// IsControllerAtteched.
bool ControllerConnectionMonitor::Counts(const InputDeviceInfo& pad, bool excludeRemotes) const {
    if (ContainsAny(pad.name, filters_.builtInPads)) return false;
    return !(excludeRemotes && ContainsAny(pad.name, filters_.remotes));
}

bool ControllerConnectionMonitor::IsGamepadAtteched() {
    bool any = false;
    for (const InputDeviceInfo& pad : devices_.Gamepads()) {
        if (!Counts(pad, false)) continue;
        Log::Info("[ControllerConnectionMonitor] IsGamepadAtteched: Connected Gamepad Name: {0}", pad.name);
        any = true;
    }
    IsGamepadConnected = any;
    return any;
}

bool ControllerConnectionMonitor::IsControllerAtteched() const {
    bool any = false;
    for (const InputDeviceInfo& pad : devices_.Gamepads()) {
        if (!Counts(pad, true)) continue;
        Log::Info("[ControllerConnectionMonitor] IsControllerAtteched Connected Gamepad Name: {0}", pad.name);
        any = true;
    }
    return any;
}

void ControllerConnectionMonitor::Start() {
    OnDeviceConnectionStatusChanged.Invoke(IsGamepadConnected ? DeviceStatus::Connected
                                                              : DeviceStatus::Disconnected);
}

void ControllerConnectionMonitor::Enable() {
    // A second subscription would deliver every change twice, and the first handle would be lost
    // to Disable.
    if (subscription_) return;
    subscription_ = devices_.OnDeviceChange.Subscribe(
        [this](const InputDeviceInfo& device, InputDeviceChange change) { OnDeviceChange(device, change); });
}

void ControllerConnectionMonitor::Disable() {
    if (!subscription_) return;
    devices_.OnDeviceChange.Unsubscribe(subscription_);
    // An empty handle is what lets a later Enable subscribe again.
    subscription_ = {};
}

void ControllerConnectionMonitor::OnDeviceChange(const InputDeviceInfo& device, InputDeviceChange change) {
    if (device.kind == InputDeviceKind::Gamepad && device.displayName != filters_.silentDisplayName) {
        if (change == InputDeviceChange::Added) {
            IsGamepadConnected = true;
            OnDeviceConnectionStatusChanged.Invoke(DeviceStatus::Connected);
            Log::Info("[ControllerConnectionMonitor] Controller connected: {0}", device.displayName);
        } else if (change == InputDeviceChange::Removed) {
            // The removed pad is no longer listed; another one may still be attached.
            if (!IsGamepadAtteched()) {
                OnDeviceConnectionStatusChanged.Invoke(DeviceStatus::Disconnected);
                Log::Info("[ControllerConnectionMonitor] Controller disconnected: {0}", device.displayName);
            }
        }
    }
    // Outside the kind and name checks, so silent pads and other devices also lead to a recount.
    IsControllerConnected = IsControllerAtteched();
}

}  // namespace bm
