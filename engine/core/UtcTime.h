// A UTC instant counted in 100 ns ticks since 1970-01-01T00:00:00Z, with the ISO-8601 text form
// "2026-12-30T05:25:07.1234567Z" (seven fractional digits) that round-trips exactly.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

struct UtcTime {
    static constexpr int64_t kTicksPerSecond = 10'000'000;

    int64_t ticks = 0;  // 100 ns units since the Unix epoch; negative before it

    static UtcTime Now();
    static constexpr UtcTime FromTicks(int64_t t) { return UtcTime{t}; }
    static constexpr UtcTime FromUnixSeconds(double seconds) {
        return UtcTime{static_cast<int64_t>(seconds * static_cast<double>(kTicksPerSecond))};
    }
    double ToUnixSeconds() const { return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond); }

    // Always UTC with a "Z" suffix and exactly seven fractional digits. Years 0001 to 9999.
    std::string ToIso8601() const;

    // Reads "YYYY-MM-DDThh:mm:ss[.f{1,7}](Z|+hh:mm|-hh:mm)"; an offset is folded into UTC.
    // Anything else (missing parts, out-of-range fields, more than seven digits, trailing text)
    // gives empty.
    static std::optional<UtcTime> ParseIso8601(std::string_view text);

    friend constexpr auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

}  // namespace bm
