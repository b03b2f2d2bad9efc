// The generator gives the same numbers on every machine and keeps its ranges.
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace bm {
namespace {

// Pins the generator's output for known seeds and checks the limits of its ranged draws. The fixed
// values matter because a change to the seeding or the step would alter sequences that callers
// expect to reproduce.
TEST(Random, FixedSeedsGiveFixedSequences) {
    // Reference values from an independent implementation of the 13/17/5 step.
    Random seeded(12345);
    const std::vector<uint32_t> expected = {0xC6E5747Au, 0x652A09AFu, 0xA7E08FA0u, 0x748E41EAu, 0x2AD8A9D3u};
    for (uint32_t value : expected) EXPECT_EQ(seeded.NextUInt(), value);

    Random fromIndex = Random::CreateFromIndex(7);
    EXPECT_EQ(fromIndex.NextUInt(), 0xFF8ACD26u);
    EXPECT_EQ(fromIndex.NextUInt(), 0x63E59811u);

    // Matches the first integer draw scaled to the unit range: 0xC6E5747A / 2^32 is about
    // 0.776939.
    EXPECT_EQ(Random(12345).NextFloat(), 0.7769386768341064f);

    // A saved state continues exactly where it was.
    Random resumed = Random::FromState(0xA7E08FA0u);
    // The first draw returns the restored state itself and then steps it. These are the third and
    // fourth values of the sequence above.
    EXPECT_EQ(resumed.NextUInt(), 0xA7E08FA0u);
    EXPECT_EQ(resumed.NextUInt(), 0x748E41EAu);
}

TEST(Random, ZeroSeedDoesNotStall) {
    Random r(0);
    EXPECT_NE(r.NextUInt(), 0u);
    EXPECT_NE(r.NextUInt(), r.NextUInt());
    // Shifts and xors turn zero into zero, so a zero state left as it is would return 0 forever.
    EXPECT_NE(Random::FromState(0).NextUInt(), 0u);
}

TEST(Random, DrawsStayInTheirRanges) {
    struct Range {
        int32_t min, maxExclusive;
    };
    // INT32_MIN to INT32_MAX spans 2^32 - 1 values, a width that does not fit in int32_t.
    const Range ranges[] = {{0, 1}, {0, 3}, {-5, 5}, {INT32_MIN, INT32_MAX}, {-10, -9}};
    Random r(99);
    for (const Range& range : ranges) {
        bool sawMin = false;
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = r.NextInt(range.min, range.maxExclusive);
            ASSERT_GE(v, range.min);
            ASSERT_LT(v, range.maxExclusive);
            sawMin |= v == range.min;
        }
        // The width is computed in 64 bits to avoid overflow. Only ranges of at most ten values
        // are expected to hit their minimum within 2000 draws.
        if (static_cast<int64_t>(range.maxExclusive) - range.min <= 10) {
            EXPECT_TRUE(sawMin);
        }
    }
    // An empty or reversed range gives the minimum.
    EXPECT_EQ(r.NextInt(4, 4), 4);
    EXPECT_EQ(r.NextInt(4, 2), 4);
    EXPECT_EQ(r.NextUInt(0u), 0u);

    for (int i = 0; i < 2000; ++i) {
        const float unit = r.NextFloat();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        const float f = r.NextFloat(-2.0f, 3.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LT(f, 3.0f);
    }
}

}  // namespace
}  // namespace bm
