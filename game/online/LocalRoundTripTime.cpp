// Formats an instant in local time with its UTC offset.
#include "game/online/LocalRoundTripTime.h"

#include <fmt/format.h>

#include <ctime>

namespace game {

// Shifts the instant by the local UTC offset, prints it with the UTC formatter and puts the offset
// in place of the trailing Z.
std::string ToLocalRoundTrip(bm::UtcTime time) {
    const int64_t ticksPerSecond = bm::UtcTime::kTicksPerSecond;
    // Rounds down, where plain division would round toward zero: half a second before the epoch
    // gives -1, not 0.
    const int64_t seconds = time.ticks >= 0 ? time.ticks / ticksPerSecond : -((-time.ticks + ticksPerSecond - 1) / ticksPerSecond);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    long offsetSeconds = 0;
    if (localtime_r(&t, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    const bm::UtcTime shifted{time.ticks + static_cast<int64_t>(offsetSeconds) * ticksPerSecond};
    std::string text = shifted.ToIso8601();
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    // The sign is written separately, so -5400 s splits into 1 and 30 and prints as -01:30.
    const long magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    text += fmt::format("{0}{1:02}:{2:02}", offsetSeconds < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
    return text;
}

}  // namespace game
