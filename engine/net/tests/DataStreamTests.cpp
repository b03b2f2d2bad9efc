// Bit-stream writer and reader: layout, packed numbers, and truncation handling.
#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace bm {
namespace {

// Exercises the bit-stream writer and reader as a pair: a round trip fills a caller-owned buffer
// through a DataStreamWriter, then opens a DataStreamReader over the writer's AsSpan and takes the
// values back in the order they went in. The stream does not describe its contents, so both sides
// have to use the same widths, the same baselines and the same compression model, which Model()
// supplies. Other tests push one side past its end and check the failure counters, the zeros
// handed back and how much of the stream survives.
const StreamCompressionModel& Model() { return StreamCompressionModel::Default(); }

TEST(DataStreamTest, WholeValuesAreLittleEndianBytes) {
    std::array<uint8_t, 16> buffer{};
    DataStreamWriter w(buffer);
    w.WriteUInt(0x04030201u);
    w.WriteUShort(0x0605);
    w.WriteFloat(1.0f);  // 0x3f800000
    // 4 + 2 + 4 bytes: values follow one another without alignment padding, so the float starts at
    // byte 6.
    ASSERT_EQ(w.Length(), 10u);
    const std::array<uint8_t, 10> expected = {1, 2, 3, 4, 5, 6, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

TEST(DataStreamTest, RawBitsRoundTripAtEveryBitPosition) {
    std::mt19937 engine(7);
    const auto rng = [&] { return static_cast<uint32_t>(engine()); };
    struct Item {
        uint32_t value;
        int bits;
    };
    std::vector<Item> items;
    for (int i = 0; i < 500; ++i) {
        // Widths run from 0 to 32 inclusive, so a write of no bits at all is a legal case.
        const int bits = static_cast<int>(rng() % 33);
        // Shifting a 32-bit one by 32 is undefined, so the full width takes the raw number. For 5
        // bits the mask is 32 - 1 = 31; without it the comparison on reading would include bits
        // that were not written.
        const uint32_t value = bits == 32 ? rng() : (rng() & ((1u << bits) - 1u));
        items.push_back({value, bits});
    }
    // Large enough for the worst draw: 500 items of 32 bits are 2000 bytes, and the tail adds less
    // than 12.
    std::vector<uint8_t> buffer(4096);
    DataStreamWriter w(buffer);
    for (const auto& it : items) ASSERT_TRUE(w.WriteRawBits(it.value, it.bits));
    // Unaligned block bytes and a 64-bit value in the middle of the bit stream.
    const std::array<uint8_t, 3> block = {0xde, 0xad, 0xbe};
    w.WriteRawBits(1, 3);
    w.WriteBytes(block);
    w.WriteULong(0x0123456789abcdefull);

    DataStreamReader r(w.AsSpan());
    for (const auto& it : items) ASSERT_EQ(r.ReadRawBits(it.bits), it.value);
    EXPECT_EQ(r.ReadRawBits(3), 1u);
    std::array<uint8_t, 3> got{};
    EXPECT_TRUE(r.ReadBytes(got));
    EXPECT_EQ(got, block);
    EXPECT_EQ(r.ReadULong(), 0x0123456789abcdefull);
    EXPECT_FALSE(r.HasFailedReads());
    // The span covers whole bytes, so at most the 7 padding bits of a partly filled last byte may
    // remain.
    EXPECT_LT(r.RemainingBits(), 8u);
}

// A stretch one writer made, of any length, appended to another at any bit position reads back
// bit for bit; one that does not fit leaves the target as it was.
TEST(DataStreamTest, BitsFromAnotherWriterAppendAtAnyPosition) {
    std::mt19937 rng(4);
    std::vector<uint8_t> source(64);
    DataStreamWriter s(source);
    std::vector<uint32_t> values;
    // The stretch ends inside its 32nd byte, so an append that worked in whole bytes would carry
    // three stray bits along.
    for (int i = 0; i < 11; ++i) s.WriteRawBits(values.emplace_back(rng() & 0x7fffffu), 23);  // 253 bits
    for (const int offset : {0, 1, 5, 8, 13}) {
        // Nothing, less than a byte, exactly 32 bits, 32-bit steps with a remainder (69 = 2 * 32 +
        // 5), and the whole source.
        for (const size_t length : {size_t{0}, size_t{7}, size_t{32}, size_t{69}, s.LengthInBits()}) {
            std::vector<uint8_t> target(64);
            DataStreamWriter w(target);
            w.WriteRawBits(0x15, offset);
            ASSERT_TRUE(w.WriteBits(s.AsSpan(), length)) << offset << " " << length;
            // A set bit right behind the stretch marks where the append ended; an append that ran
            // long or short would show up in the length or in the final read.
            w.WriteRawBits(1, 1);
            ASSERT_EQ(w.LengthInBits(), static_cast<size_t>(offset) + length + 1);
            DataStreamReader r(w.AsSpan());
            DataStreamReader expected(s.AsSpan());
            // Steps over the prefix, whose value is not checked; it is there to shift the
            // position.
            r.ReadRawBits(offset);
            for (size_t b = 0; b < length; ++b) ASSERT_EQ(r.ReadRawBits(1), expected.ReadRawBits(1)) << offset << " " << b;
            EXPECT_EQ(r.ReadRawBits(1), 1u);
        }
    }
    std::vector<uint8_t> small(8);
    DataStreamWriter w(small);
    w.WriteRawBits(3, 2);
    // 2 of 64 bits are used, so 62 are free and a stretch of 63 misses by one.
    EXPECT_FALSE(w.WriteBits(s.AsSpan(), 63));
    EXPECT_EQ(w.LengthInBits(), 2u);
    // A fresh writer over small has all 64 bits free, so this refusal comes from the source: one
    // byte holds 8 bits and 9 are asked for.
    EXPECT_FALSE(DataStreamWriter(small).WriteBits(std::span<const uint8_t>(source).first(1), 9));  // past the source
}

TEST(DataStreamTest, WriterCountsWritesThatDoNotFitAndKeepsWhatFit) {
    std::array<uint8_t, 5> buffer{};
    DataStreamWriter w(buffer);
    EXPECT_TRUE(w.WriteUInt(0xaabbccddu));
    // Four of the five bytes are taken, so two more do not fit, though a single byte still would.
    EXPECT_FALSE(w.WriteUShort(1));
    // After a hole every write fails, even one that would fit.
    EXPECT_FALSE(w.WriteByte(2));
    EXPECT_EQ(w.FailedWrites(), 2);
    EXPECT_EQ(w.Length(), 4u);

    // Rewinding to a saved state clears the failures made since.
    std::array<uint8_t, 2> small{};
    DataStreamWriter w2(small);
    w2.WriteRawBits(0x5, 3);
    const auto state = w2.SaveState();
    EXPECT_FALSE(w2.WriteUInt(7));
    w2.RestoreState(state);
    EXPECT_FALSE(w2.HasFailedWrites());
    EXPECT_TRUE(w2.WriteRawBits(0x1f, 5));
    // 0x5 fills bits 0 to 2 and 0x1f bits 3 to 7: 0x05 | 0xf8 = 0xfd. The write after the rewind
    // therefore went on directly behind the saved bits.
    EXPECT_EQ(small[0], 0xfd);
}

TEST(DataStreamTest, ReaderCountsReadsPastTheEndAndReturnsZero) {
    const std::array<uint8_t, 3> data = {1, 2, 3};
    DataStreamReader r(data);
    EXPECT_EQ(r.ReadUShort(), 0x0201);
    EXPECT_EQ(r.ReadUInt(), 0u);
    EXPECT_EQ(r.ReadByte(), 0u);  // the byte that is there is not handed out after a failure
    EXPECT_EQ(r.FailedReads(), 2);
    // Filled with 9 so that the zeros checked below prove a failed block read clears its output
    // instead of leaving it as it was.
    std::array<uint8_t, 2> out = {9, 9};
    EXPECT_FALSE(r.ReadBytes(out));
    EXPECT_EQ(out, (std::array<uint8_t, 2>{0, 0}));
    EXPECT_EQ(r.ReadULong(), 0u);
    // ReadUInt, ReadByte, ReadBytes and ReadULong count one failure each, whatever their size.
    EXPECT_EQ(r.FailedReads(), 4);
}

TEST(DataStreamTest, PackedNumbersRoundTripAndSmallOnesAreCheap) {
    struct Case {
        uint32_t value;
        int bits;
    };
    // Values sit on both sides of a step in cost: 4 takes 4 bits and 5 takes 7, 276 takes 12 and
    // 277 takes 21. The largest number costs 37 bits, more than its raw 32, so packing pays off
    // for small numbers.
    const Case cases[] = {{0, 1}, {1, 4}, {4, 4}, {5, 7}, {20, 7}, {21, 12}, {276, 12}, {277, 21},
                          {65812, 21}, {65813, 37}, {0xffffffffu, 37}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::array<uint8_t, 8> buffer{};
        DataStreamWriter w(buffer);
        ASSERT_TRUE(w.WritePackedUInt(c.value, Model()));
        EXPECT_EQ(static_cast<int>(w.LengthInBits()), c.bits);
        // The serializer tests work out expected sizes with CostInBits, so it has to agree with
        // what the writer emits.
        EXPECT_EQ(Model().CostInBits(c.value), c.bits);
        DataStreamReader r(w.AsSpan());
        EXPECT_EQ(r.ReadPackedUInt(Model()), c.value);
        EXPECT_FALSE(r.HasFailedReads());
    }
}

TEST(DataStreamTest, IntegerDeltasFoldSignAndWrap) {
    struct Case {
        int32_t value;
        int32_t baseline;
        // The delta is baseline minus value. Zero or more folds to 2d and a negative one to -2d -
        // 1, so a small step either way stays a small number: 4 against 5 gives d = 1 and folds to
        // 2, 6 against 5 gives -1 and folds to 1.
        uint32_t folded;
    };
    const Case cases[] = {{5, 5, 0}, {4, 5, 2}, {6, 5, 1}, {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1},
                          {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 2}, {0, -100, 199}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Subtracted as unsigned because the signed form would overflow at the extremes. The
        // minimum against the maximum wraps to 0xffffffff, which is -1, and folds to 1.
        const uint32_t d = static_cast<uint32_t>(c.baseline) - static_cast<uint32_t>(c.value);
        EXPECT_EQ(FoldDelta(d), c.folded);
        std::array<uint8_t, 8> buffer{};
        DataStreamWriter w(buffer);
        w.WritePackedIntDelta(c.value, c.baseline, Model());
        w.WritePackedUIntDelta(static_cast<uint32_t>(c.value), static_cast<uint32_t>(c.baseline), Model());
        DataStreamReader r(w.AsSpan());
        EXPECT_EQ(r.ReadPackedIntDelta(c.baseline, Model()), c.value);
        EXPECT_EQ(r.ReadPackedUIntDelta(static_cast<uint32_t>(c.baseline), Model()), static_cast<uint32_t>(c.value));
        EXPECT_FALSE(r.HasFailedReads());
    }
}

TEST(DataStreamTest, FloatDeltaCostsOneBitWhenEqualAndCarriesRawBitsOtherwise) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        float baseline;
        size_t bits;
    };
    // Equality is that of float ==, so -0 matches +0 and costs one bit, while NaN does not even
    // match itself and pays the change bit plus 32 raw bits.
    const Case cases[] = {{1.5f, 1.5f, 1}, {-0.0f, 0.0f, 1}, {2.0f, 1.0f, 33}, {nan, nan, 33}};
    for (const auto& c : cases) {
        std::array<uint8_t, 8> buffer{};
        DataStreamWriter w(buffer);
        w.WritePackedFloatDelta(c.value, c.baseline, Model());
        EXPECT_EQ(w.LengthInBits(), c.bits);
        DataStreamReader r(w.AsSpan());
        const float got = r.ReadPackedFloatDelta(c.baseline, Model());
        // With one bit the reader has just its baseline to return, so -0 written against +0 comes
        // back as +0. Bit patterns are compared because == would hide that and would reject NaN.
        if (c.bits == 1) {
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.baseline));
        } else {
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.value));
        }
    }
}

TEST(DataStreamTest, FixedStringDeltaRoundTripsAgainstLongerAndShorterBaselines) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"player", "player"}, {"player-two", "player"}, {"pl", "player"}, {std::string(61, 'x'), ""}};
    for (const auto& [value, baseline] : cases) {
        SCOPED_TRACE(value);
        std::array<uint8_t, 256> buffer{};
        DataStreamWriter w(buffer);
        ASSERT_TRUE(w.WritePackedFixedStringDelta(value, baseline, Model()));
        DataStreamReader r(w.AsSpan());
        std::array<char, 61> out{};
        const size_t n = r.ReadPackedFixedStringDelta(out, baseline, Model());
        // Built from the returned length, because the 61-character value fills the output and
        // leaves no room for a terminator.
        EXPECT_EQ(std::string(out.data(), n), value);
        EXPECT_FALSE(r.HasFailedReads());
    }
    // An equal string costs a bit per byte plus the length's bit.
    std::array<uint8_t, 64> buffer{};
    DataStreamWriter w(buffer);
    w.WritePackedFixedStringDelta("abcd", "abcd", Model());
    EXPECT_EQ(w.LengthInBits(), 5u);
}

TEST(DataStreamTest, FixedStringThatDoesNotFitLeavesNothingAndOverlongReadFails) {
    std::array<uint8_t, 4> buffer{};
    DataStreamWriter w(buffer);
    w.WriteRawBits(0x3, 2);
    // 30 bits are left and a 'q' costs 12, so part of the string could go in. The write is taken
    // back as a whole and counts as one failure.
    EXPECT_FALSE(w.WritePackedFixedStringDelta(std::string(40, 'q'), "", Model()));
    EXPECT_EQ(w.LengthInBits(), 2u);
    EXPECT_EQ(w.FailedWrites(), 1);

    std::array<uint8_t, 64> big{};
    DataStreamWriter w2(big);
    w2.WritePackedFixedStringDelta("0123456789", "", Model());
    DataStreamReader r(w2.AsSpan());
    std::array<char, 4> tooSmall{};
    // Ten characters do not fit into four, so the read reports length 0 rather than a shortened
    // string.
    EXPECT_EQ(r.ReadPackedFixedStringDelta(tooSmall, "", Model()), 0u);
    EXPECT_TRUE(r.HasFailedReads());
}

}  // namespace
}  // namespace bm
