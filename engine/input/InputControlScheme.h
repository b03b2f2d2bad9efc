// A control scheme: a named binding group and the devices it needs; a binding mask on that group
// limits an asset to the scheme's bindings.
#pragma once

#include "engine/input/InputTypes.h"

#include <string>
#include <vector>

namespace bm {

struct InputControlScheme {
    struct DeviceRequirement {
        std::string devicePath;  // "<Keyboard>"
        bool isOptional = false;
        bool isOR = false;  // an alternative to the requirement before it
    };

    std::string name;
    std::string bindingGroup;
    std::vector<DeviceRequirement> devices;

    // Whether the attached devices meet every required device (alternatives: one of the run).
    bool IsSatisfiedBy(const std::vector<InputDeviceInfo>& attached) const;
};

}  // namespace bm
