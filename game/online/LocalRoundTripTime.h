// Local date and time in the ISO-8601 round-trip form with the local UTC offset, as the device-local
// cool-down keys keep it: "2025-01-31T18:05:09.1234567+01:00".
#pragma once

#include "engine/core/UtcTime.h"

#include <string>

namespace game {

std::string ToLocalRoundTrip(bm::UtcTime time);

}  // namespace game
