// Engine time is stepped, never read from the wall; UTC instants round-trip through ISO-8601.
#include "engine/core/Clock.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// Checks that the engine clock changes only through its own calls, and that UTC instants convert
// to text and back without losing a tick. The conversion tests are tables of text and tick counts,
// with kSecond scaling whole seconds to ticks. Accepted forms must give an exact count, and
// malformed ones must give empty.
constexpr int64_t kSecond = UtcTime::kTicksPerSecond;

TEST(Clock, EngineTimeMovesOnlyWhenStepped) {
    Clock clock(2.0);
    // Exact comparison is sound because 2.0, 0.5, 0.25 and their sums are exact in binary.
    EXPECT_EQ(clock.Time(), 2.0);
    clock.Advance(0.5);
    clock.Advance(0.25);
    EXPECT_EQ(clock.Time(), 2.75);
    clock.Set(100.0);
    EXPECT_EQ(clock.Time(), 100.0);
}

TEST(UtcTime, Iso8601RoundTripIsExactToTheTick) {
    // Tick -1 exercises the flooring before 1970, and the last two rows are the first and last
    // instants that four-digit years from 0001 can express.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.0000000Z"},
        {1, "1970-01-01T00:00:00.0000001Z"},
        {-1, "1969-12-31T23:59:59.9999999Z"},
        {1798608307 * kSecond + 1234567, "2026-12-30T05:25:07.1234567Z"},
        {1709208000 * kSecond, "2024-02-29T12:00:00.0000000Z"},
        {-62135596800 * kSecond, "0001-01-01T00:00:00.0000000Z"},
        {253402300799 * kSecond + 9999999, "9999-12-31T23:59:59.9999999Z"},
    };
    for (const auto& [ticks, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UtcTime{ticks}.ToIso8601(), text);
        const auto parsed = UtcTime::ParseIso8601(text);
        // Stops the test here on a failed parse, since the next line dereferences the optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->ticks, ticks);
    }
    const UtcTime now = Clock::UtcNow();
    EXPECT_EQ(UtcTime::ParseIso8601(now.ToIso8601()), now);
}

TEST(UtcTime, ParseAcceptsShortFractionsAndOffsets) {
    const int64_t base = 1798608307 * kSecond;  // 2026-12-30T05:25:07Z
    // The last row crosses midnight: 23:55:07 on the 29th plus 5 h 30 min is 05:25:07 on the 30th.
    const std::pair<const char*, int64_t> cases[] = {
        {"2026-12-30T05:25:07Z", base},
        {"2026-12-30T05:25:07.5Z", base + 5000000},
        {"2026-12-30T06:25:07.1234567+01:00", base + 1234567},
        {"2026-12-29T23:55:07-05:30", base},
    };
    for (const auto& [text, ticks] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = UtcTime::ParseIso8601(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->ticks, ticks);
    }
}

TEST(UtcTime, ParseRejectsMalformedText) {
    // 2026-02-29 and 2026-04-31 pass the separate field checks and fail only as calendar dates.
    // "+026" fails because a sign is not accepted as a digit.
    const char* cases[] = {
        "",
        "2026-12-30",
        "2026-12-30T05:25:07",            // no zone: local time of an unknown place
        "2026-12-30T05:25:07.12345678Z",  // eighth digit would be lost
        "2026-12-30T05:25:07.Z",
        "2026-12-30T05:25:07.1234567Zjunk",
        "2026-13-01T00:00:00Z",
        "2026-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-12-30T24:00:00Z",
        "2026-12-30T05:60:00Z",
        "2026-12-30T05:25:60Z",
        "2026-1-30T05:25:07Z",
        "0000-01-01T00:00:00Z",
        "2026-12-30 05:25:07Z",
        "2026-12-30T05:25:07+1:00",
        "+026-12-30T05:25:07Z",
    };
    for (const char* text : cases) EXPECT_FALSE(UtcTime::ParseIso8601(text).has_value()) << text;
}

}  // namespace
}  // namespace bm
