// Fixed strings cut long UTF-8 text on a character boundary, report the cut, and compare only
// the bytes within their length.
#include "engine/core/FixedString.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace bm {
namespace {

TEST(FixedString, SizesAndCapacities) {
    EXPECT_EQ(sizeof(FixedString32Bytes), 32u);
    EXPECT_EQ(sizeof(FixedString128Bytes), 128u);
    EXPECT_EQ(sizeof(FixedString512Bytes), 512u);
    EXPECT_EQ(FixedString32Bytes::Capacity, 29u);
    EXPECT_EQ(FixedString64Bytes::Capacity, 61u);
    EXPECT_EQ(FixedString128Bytes::Capacity, 125u);
    EXPECT_EQ(FixedString512Bytes::Capacity, 509u);
    static_assert(std::is_trivially_copyable_v<FixedString512Bytes>);
}

TEST(FixedString, LongTextIsCutOnACharacterBoundary) {
    const std::string e2 = "\xC3\xA9";          // é, 2 bytes
    const std::string e3 = "\xE2\x82\xAC";      // €, 3 bytes
    const std::string e4 = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
    struct Case {
        std::string text;
        size_t kept;
    };
    const Case cases[] = {
        {std::string(61, 'a'), 61},
        {std::string(62, 'a'), 61},
        {std::string(60, 'a') + e2, 60},  // é occupies bytes 60 and 61: straddles the limit
        {std::string(59, 'a') + e2, 61},  // fits exactly
        {std::string(59, 'a') + e3, 59},
        {std::string(60, 'a') + e3, 60},
        {std::string(58, 'a') + e4, 58},
        {std::string(57, 'a') + e4, 61},
        {std::string(57, 'a') + e4 + "b", 61},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        FixedString64Bytes s;
        EXPECT_EQ(FixedString64Bytes::TryAssign(s, c.text), c.kept == c.text.size());
        EXPECT_EQ(s.Length(), c.kept);
        EXPECT_EQ(s.View(), std::string_view(c.text).substr(0, c.kept));
        EXPECT_EQ(std::strlen(s.Data()), c.kept);
    }

    LogCapture capture;
    const FixedString64Bytes converted(std::string(60, 'a') + e2);
    EXPECT_EQ(converted.ToString(), std::string(60, 'a'));
    EXPECT_EQ(capture.Count("cut"), 1u);
    const FixedString64Bytes fits("Player_1");
    EXPECT_EQ(capture.Count("cut"), 1u);
    EXPECT_EQ(fits, "Player_1");
}

TEST(FixedString, MalformedTextStillKeepsWhatFits) {
    const std::string continuations(40, '\x80');
    FixedString32Bytes s;
    EXPECT_FALSE(s.Assign(continuations));
    EXPECT_EQ(s.Length(), 29u);
}

TEST(FixedString, EqualityIgnoresBytesPastTheLength) {
    const FixedString64Bytes a("Brackmoor");
    FixedString64Bytes b;
    // Same length and text, different garbage after it (as a copy from the wire could carry).
    unsigned char raw[sizeof(FixedString64Bytes)];
    std::memcpy(raw, &a, sizeof raw);
    std::memset(raw + 2 + a.Length() + 1, 'X', sizeof raw - (2 + a.Length() + 1));
    std::memcpy(&b, raw, sizeof raw);
    EXPECT_EQ(a, b);

    EXPECT_FALSE(a == FixedString64Bytes("Brackmoo"));
    EXPECT_FALSE(a == FixedString64Bytes("Brackmoor2"));
    EXPECT_FALSE(a == FixedString64Bytes("brackmoor"));

    // Reassigning shorter text leaves nothing of the old text behind.
    FixedString64Bytes c("a much longer player name");
    c.Assign("bob");
    EXPECT_EQ(c, "bob");
    std::memcpy(raw, &c, sizeof raw);
    for (size_t i = 2 + 3; i < sizeof raw; ++i) ASSERT_EQ(raw[i], 0) << i;
}

}  // namespace
}  // namespace bm
