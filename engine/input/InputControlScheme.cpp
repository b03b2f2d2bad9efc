// Device requirements of control schemes.
#include "engine/input/InputControlScheme.h"

#include <algorithm>
#include <optional>

namespace bm {

namespace {

std::optional<InputDeviceKind> KindOfLayout(const std::string& devicePath) {
    if (devicePath == "<Keyboard>") return InputDeviceKind::Keyboard;
    if (devicePath == "<Mouse>") return InputDeviceKind::Mouse;
    if (devicePath == "<Gamepad>") return InputDeviceKind::Gamepad;
    if (devicePath == "<Touchscreen>") return InputDeviceKind::Touchscreen;
    return std::nullopt;  // layouts this platform never attaches
}

}  // namespace

bool InputControlScheme::IsSatisfiedBy(const std::vector<InputDeviceInfo>& attached) const {
    const auto present = [&attached](const DeviceRequirement& requirement) {
        const auto kind = KindOfLayout(requirement.devicePath);
        return kind && std::any_of(attached.begin(), attached.end(),
                                   [&kind](const InputDeviceInfo& device) { return device.kind == *kind; });
    };
    for (size_t i = 0; i < devices.size();) {
        // A requirement and the alternatives that follow it form one run; one present device serves.
        size_t end = i + 1;
        while (end < devices.size() && devices[end].isOR) ++end;
        bool optional = true;
        bool met = false;
        for (size_t j = i; j < end; ++j) {
            optional = optional && devices[j].isOptional;
            met = met || present(devices[j]);
        }
        if (!met && !optional) return false;
        i = end;
    }
    return true;
}

}  // namespace bm
