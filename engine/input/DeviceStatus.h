// Whether a gamepad is attached, as the controller monitor announces it.
#pragma once

namespace bm {

enum class DeviceStatus { Disconnected = 0, Connected = 1 };

}  // namespace bm
