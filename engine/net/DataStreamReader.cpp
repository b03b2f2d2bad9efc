// Reads assemble up to 32 bits from at most five bytes; byte-aligned block reads copy directly.
#include "engine/net/DataStreamReader.h"

#include "engine/net/DataStreamWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bm {

// Decodes a bit stream low bit first, mirroring the writer call for call. Nearly every read
// funnels through ReadRawBits, which advances bitPosition_ and refuses to continue once
// failedReads_ is nonzero. Packed reads need the same model and baselines the writer used, because
// the stream carries neither.
DataStreamReader::DataStreamReader(std::span<const uint8_t> data) : data_(data) {}

uint32_t DataStreamReader::Fail() {
    ++failedReads_;
    return 0;
}

void DataStreamReader::AlignToByte() {
    const size_t pad = (8 - bitPosition_ % 8) % 8;
    if (pad != 0) ReadRawBits(static_cast<int>(pad));
}

uint32_t DataStreamReader::ReadRawBits(int numBits) {
    if (HasFailedReads() || numBits < 0 || numBits > 32) return Fail();
    if (numBits == 0) return 0;
    if (bitPosition_ + static_cast<size_t>(numBits) > data_.size() * 8) {
        // Parks the position at the end, so RemainingBits becomes 0 and the leftover bits are not
        // offered to a later read.
        bitPosition_ = data_.size() * 8;
        return Fail();
    }
    size_t byte = bitPosition_ / 8;
    const int skip = static_cast<int>(bitPosition_ % 8);
    bitPosition_ += static_cast<size_t>(numBits);

    // Gathers whole bytes, then shifts out the bits already read. With skip 5 and numBits 32 the
    // loop loads five bytes (40 bits), so the accumulator must be wider than 32.
    uint64_t bits = 0;
    int have = 0;
    while (have < numBits + skip) {
        bits |= uint64_t{data_[byte++]} << have;
        have += 8;
    }
    bits >>= skip;
    return numBits == 32 ? static_cast<uint32_t>(bits) : static_cast<uint32_t>(bits & ((1u << numBits) - 1u));
}

bool DataStreamReader::ReadBytes(std::span<uint8_t> out) {
    if (HasFailedReads() || bitPosition_ + out.size() * 8 > data_.size() * 8) {
        std::fill(out.begin(), out.end(), uint8_t{0});
        if (!HasFailedReads()) bitPosition_ = data_.size() * 8;
        Fail();
        return false;
    }
    if (bitPosition_ % 8 == 0) {
        if (!out.empty()) std::memcpy(out.data(), data_.data() + bitPosition_ / 8, out.size());
        bitPosition_ += out.size() * 8;
        return true;
    }
    for (uint8_t& b : out) b = static_cast<uint8_t>(ReadRawBits(8));
    return true;
}

uint64_t DataStreamReader::ReadULong() {
    if (bitPosition_ + 64 > data_.size() * 8) {
        bitPosition_ = data_.size() * 8;
        Fail();
        return 0;
    }
    const uint64_t low = ReadRawBits(32);
    return low | (uint64_t{ReadRawBits(32)} << 32);
}

float DataStreamReader::ReadFloat() { return std::bit_cast<float>(ReadRawBits(32)); }

uint32_t DataStreamReader::ReadPackedUInt(const StreamCompressionModel& model) {
    // Each 1 bit moves to the next bucket and a 0 stops; the last bucket has no closing 0. A
    // failed read also returns 0 and ends the loop, hence the check after it.
    int bucket = 0;
    while (bucket < StreamCompressionModel::BucketCount - 1 && ReadRawBits(1) == 1) ++bucket;
    if (HasFailedReads()) return 0;
    return model.BucketStart(bucket) + ReadRawBits(model.OffsetBits(bucket));
}

uint32_t DataStreamReader::ReadPackedUIntDelta(uint32_t baseline, const StreamCompressionModel& model) {
    const uint32_t d = UnfoldDelta(ReadPackedUInt(model));
    // Inverts the writer's baseline - value: folded 3 unfolds to -2, so baseline 10 gives 10 -
    // (-2) = 12.
    return HasFailedReads() ? 0 : baseline - d;
}

int32_t DataStreamReader::ReadPackedIntDelta(int32_t baseline, const StreamCompressionModel& model) {
    return static_cast<int32_t>(ReadPackedUIntDelta(static_cast<uint32_t>(baseline), model));
}

float DataStreamReader::ReadPackedFloatDelta(float baseline, const StreamCompressionModel&) {
    // A 0 is either the unchanged flag or a failed read; only the failure count tells them apart.
    if (ReadRawBits(1) == 0) return HasFailedReads() ? 0.0f : baseline;
    return ReadFloat();
}

size_t DataStreamReader::ReadPackedFixedStringDelta(std::span<char> out, std::string_view baseline,
                                                    const StreamCompressionModel& model) {
    const uint32_t length = ReadPackedUIntDelta(static_cast<uint32_t>(baseline.size()), model);
    if (HasFailedReads()) return 0;
    // The length comes from the stream, so it must be bounded before the loop indexes out.
    if (length > out.size()) {
        Fail();
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        const uint32_t b = i < baseline.size()
                               ? ReadPackedUIntDelta(static_cast<uint8_t>(baseline[i]), model)
                               : ReadPackedUInt(model);
        out[i] = static_cast<char>(static_cast<uint8_t>(b));
    }
    // A late failure can leave bytes in out, so only the returned length says what is usable. No
    // terminator is added.
    return HasFailedReads() ? 0 : length;
}

}  // namespace bm
