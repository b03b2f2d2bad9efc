// Bit-stream writer over a caller's buffer: raw bits at any bit position, whole little-endian
// values, and the packed (delta) numbers of snapshots and command streams. A write that does not
// fit is counted and leaves the stream as it was; every later write fails too, so a truncated
// stream never carries a value after a hole.
#pragma once

#include "engine/net/StreamCompressionModel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bm {

class DataStreamWriter {
public:
    // Where the writer stands; RestoreState rewinds to it (also clearing failures made since).
    struct State {
        size_t bitLength = 0;
        int failedWrites = 0;
    };

    explicit DataStreamWriter(std::span<uint8_t> buffer);

    size_t Capacity() const { return buffer_.size(); }
    size_t LengthInBits() const { return bitLength_; }
    // Bytes in use, counting a partly written last byte (its unused high bits are zero).
    size_t Length() const { return (bitLength_ + 7) / 8; }
    std::span<const uint8_t> AsSpan() const { return {buffer_.data(), Length()}; }
    bool HasFailedWrites() const { return failedWrites_ > 0; }
    int FailedWrites() const { return failedWrites_; }

    State SaveState() const { return {bitLength_, failedWrites_}; }
    void RestoreState(const State& state);
    // Moves on to the next byte boundary (zero padding); fails like a write when there is no room.
    bool AlignToByte();

    // The low numBits (0..32) of value.
    bool WriteRawBits(uint32_t value, int numBits);
    bool WriteByte(uint8_t value) { return WriteRawBits(value, 8); }
    bool WriteBytes(std::span<const uint8_t> bytes);
    // The first numBits of bits, read low bit first as this writer writes them: a stretch one
    // writer made, appended to another at any bit position. All or nothing.
    bool WriteBits(std::span<const uint8_t> bits, size_t numBits);
    bool WriteUShort(uint16_t value) { return WriteRawBits(value, 16); }
    bool WriteShort(int16_t value) { return WriteRawBits(static_cast<uint16_t>(value), 16); }
    bool WriteUInt(uint32_t value) { return WriteRawBits(value, 32); }
    bool WriteInt(int32_t value) { return WriteRawBits(static_cast<uint32_t>(value), 32); }
    bool WriteULong(uint64_t value);
    bool WriteLong(int64_t value) { return WriteULong(static_cast<uint64_t>(value)); }
    bool WriteFloat(float value);

    // Packed numbers (code table of the compression model).
    bool WritePackedUInt(uint32_t value, const StreamCompressionModel& model);
    // Delta d = baseline - value (wrapping), folded to unsigned as (d << 1) ^ (d >> 31).
    bool WritePackedUIntDelta(uint32_t value, uint32_t baseline, const StreamCompressionModel& model);
    bool WritePackedIntDelta(int32_t value, int32_t baseline, const StreamCompressionModel& model);
    // One bit 0 when value == baseline (so +0 against -0 is unchanged and NaN always changes),
    // else 1 and the 32 raw bits.
    bool WritePackedFloatDelta(float value, float baseline, const StreamCompressionModel& model);
    // Length as a packed delta against the baseline's, the shared prefix bytewise against the
    // baseline, the rest as plain packed bytes. All or nothing: a failure keeps none of it.
    bool WritePackedFixedStringDelta(std::string_view value, std::string_view baseline,
                                     const StreamCompressionModel& model);

private:
    bool Fail();

    std::span<uint8_t> buffer_;
    size_t bitLength_ = 0;
    int failedWrites_ = 0;
};

// Zigzag folding shared by writer and reader.
constexpr uint32_t FoldDelta(uint32_t d) {
    return (d << 1) ^ static_cast<uint32_t>(static_cast<int32_t>(d) >> 31);
}
constexpr uint32_t UnfoldDelta(uint32_t folded) { return (folded >> 1) ^ (0u - (folded & 1u)); }

}  // namespace bm
