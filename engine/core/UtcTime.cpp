// ISO-8601 text for UTC instants, exact to the 100 ns tick.
#include "engine/core/UtcTime.h"

#include <fmt/format.h>

#include <chrono>

namespace bm {
namespace {

// Converts between a signed tick count and ISO-8601 text, using the C++20 calendar types for dates
// and integer arithmetic for the time of day, so no floating-point rounding enters. Formatting
// splits the ticks into a whole day and a non-negative remainder within it. Parsing walks the text
// left to right with one shared position, which the two small readers advance only when they
// succeed. Fields are checked as they are read, and the first failure returns empty.
constexpr int64_t kTicksPerDay = UtcTime::kTicksPerSecond * 86'400;

// Rounds toward negative infinity, where plain division rounds toward zero. For a = -1 and b =
// kTicksPerDay the quotient is 0 with a non-zero remainder and differing signs, so the result is
// -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Reads exactly `count` decimal digits at `pos`; -1 if any is missing.
int64_t Digits(std::string_view text, size_t& pos, size_t count) {
    if (pos + count > text.size()) return -1;
    int64_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    pos += count;
    return v;
}

// Consumes the character only on a match, so a miss leaves `pos` usable for trying another form,
// as the optional '.' and the 'Z' need.
bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

UtcTime UtcTime::Now() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return UtcTime{std::chrono::duration_cast<Ticks>(since).count()};
}

std::string UtcTime::ToIso8601() const {
    // Flooring keeps inDay between 0 and kTicksPerDay - 1 even before 1970: ticks = -1 gives day
    // -1 and inDay 863999999999, which prints as 23:59:59.9999999 on 1969-12-31.
    const int64_t day = FloorDiv(ticks, kTicksPerDay);
    const int64_t inDay = ticks - day * kTicksPerDay;
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    const int64_t seconds = inDay / kTicksPerSecond;
    return fmt::format("{0:04}-{1:02}-{2:02}T{3:02}:{4:02}:{5:02}.{6:07}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), seconds / 3600,
                       (seconds / 60) % 60, seconds % 60, inDay % kTicksPerSecond);
}

std::optional<UtcTime> UtcTime::ParseIso8601(std::string_view text) {
    size_t pos = 0;
    const int64_t year = Digits(text, pos, 4);
    // Below 1 catches both the -1 of a failed read and the year 0000.
    if (year < 1 || !Expect(text, pos, '-')) return std::nullopt;
    const int64_t month = Digits(text, pos, 2);
    if (month < 1 || month > 12 || !Expect(text, pos, '-')) return std::nullopt;
    const int64_t dayOfMonth = Digits(text, pos, 2);
    // The upper bound depends on month and year, so it is left to date.ok() further down, which
    // refuses 2026-02-29.
    if (dayOfMonth < 1 || !Expect(text, pos, 'T')) return std::nullopt;
    const int64_t hour = Digits(text, pos, 2);
    if (hour < 0 || hour > 23 || !Expect(text, pos, ':')) return std::nullopt;
    const int64_t minute = Digits(text, pos, 2);
    if (minute < 0 || minute > 59 || !Expect(text, pos, ':')) return std::nullopt;
    const int64_t second = Digits(text, pos, 2);
    if (second < 0 || second > 59) return std::nullopt;

    int64_t fraction = 0;
    if (Expect(text, pos, '.')) {
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 7) return std::nullopt;
            fraction = fraction * 10 + (text[pos++] - '0');
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction to ticks: ".5" reads as 5 with one digit, and six more
        // multiplications give 5000000.
        for (; digits < 7; ++digits) fraction *= 10;
    }

    int64_t offsetMinutes = 0;
    if (Expect(text, pos, 'Z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int64_t sign = text[pos++] == '-' ? -1 : 1;
        const int64_t offsetHours = Digits(text, pos, 2);
        if (offsetHours < 0 || offsetHours > 23 || !Expect(text, pos, ':')) return std::nullopt;
        const int64_t offsetMins = Digits(text, pos, 2);
        if (offsetMins < 0 || offsetMins > 59) return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(year)},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(dayOfMonth)}};
    if (!date.ok()) return std::nullopt;
    const int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    const int64_t localSeconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
    // Local time is UTC plus the offset, so the offset is subtracted: 06:25:07+01:00 becomes
    // 05:25:07Z, while -05:30 adds 330 minutes.
    return UtcTime{(localSeconds - offsetMinutes * 60) * kTicksPerSecond + fraction};
}

}  // namespace bm
