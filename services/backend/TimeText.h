// Small time helpers of the backend: Unix milliseconds, ISO-8601 UTC text and period starts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bm::services {

// Unix time in milliseconds; injected everywhere so tests can move "now".
using NowFunction = std::function<int64_t()>;

int64_t SystemNowMs();
// "2025-01-31T18:05:09.123Z"
std::string IsoUtc(int64_t unixMs);
// Start of the UTC day, and of the UTC week that begins on Monday 00:00.
int64_t DayStartMs(int64_t unixMs);
int64_t WeekStartMs(int64_t unixMs);

}  // namespace bm::services
