// Time helpers; civil-date arithmetic on whole days since 1970-01-01 (a Thursday).
#include "services/backend/TimeText.h"

#include <fmt/format.h>

#include <chrono>

namespace bm::services {
namespace {

// Converts Unix milliseconds to UTC text and to day and week starts. Everything rounds towards the
// past, so times before 1970 land in the right day too.
constexpr int64_t kDayMs = 86'400'000;

// C++ division truncates towards zero, so an inexact quotient with mixed signs is lowered by one:
// -1 ms belongs to day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

int64_t SystemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string IsoUtc(int64_t unixMs) {
    const std::chrono::sys_time<std::chrono::milliseconds> time{std::chrono::milliseconds{unixMs}};
    const auto days = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{days};
    const auto inDay = std::chrono::hh_mm_ss{time - days};
    return fmt::format("{0:04}-{1:02}-{2:02}T{3:02}:{4:02}:{5:02}.{6:03}Z", int(date.year()),
                       unsigned(date.month()), unsigned(date.day()), inDay.hours().count(),
                       inDay.minutes().count(), inDay.seconds().count(), inDay.subseconds().count());
}

int64_t DayStartMs(int64_t unixMs) { return FloorDiv(unixMs, kDayMs) * kDayMs; }

int64_t WeekStartMs(int64_t unixMs) {
    const int64_t day = FloorDiv(unixMs, kDayMs);
    // Day 0 gives 3, so its week starts on day -3. The second modulo keeps negative days in 0 to
    // 6: day -5 gives -2, then 5.
    const int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;  // day 0 was a Thursday
    return (day - sinceMonday) * kDayMs;
}

}  // namespace bm::services
