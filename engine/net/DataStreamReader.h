// Bit-stream reader mirroring DataStreamWriter. Reading past the end is counted, returns zero and
// makes every later read fail too, so a decoder can read a whole message and check once.
#pragma once

#include "engine/net/StreamCompressionModel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bm {

class DataStreamReader {
public:
    explicit DataStreamReader(std::span<const uint8_t> data);

    size_t Length() const { return data_.size(); }
    size_t BitsRead() const { return bitPosition_; }
    // Whole bytes consumed, counting a partly read byte.
    size_t BytesRead() const { return (bitPosition_ + 7) / 8; }
    size_t RemainingBits() const { return data_.size() * 8 - bitPosition_; }
    bool HasFailedReads() const { return failedReads_ > 0; }
    int FailedReads() const { return failedReads_; }

    void AlignToByte();

    uint32_t ReadRawBits(int numBits);
    uint8_t ReadByte() { return static_cast<uint8_t>(ReadRawBits(8)); }
    // All or nothing: on failure out is zero-filled.
    bool ReadBytes(std::span<uint8_t> out);
    uint16_t ReadUShort() { return static_cast<uint16_t>(ReadRawBits(16)); }
    int16_t ReadShort() { return static_cast<int16_t>(ReadUShort()); }
    uint32_t ReadUInt() { return ReadRawBits(32); }
    int32_t ReadInt() { return static_cast<int32_t>(ReadUInt()); }
    uint64_t ReadULong();
    int64_t ReadLong() { return static_cast<int64_t>(ReadULong()); }
    float ReadFloat();

    uint32_t ReadPackedUInt(const StreamCompressionModel& model);
    uint32_t ReadPackedUIntDelta(uint32_t baseline, const StreamCompressionModel& model);
    int32_t ReadPackedIntDelta(int32_t baseline, const StreamCompressionModel& model);
    float ReadPackedFloatDelta(float baseline, const StreamCompressionModel& model);
    // Reads into out (its size is the most the string may hold) and returns the length read. A
    // length above out's size counts as a failed read and yields 0.
    size_t ReadPackedFixedStringDelta(std::span<char> out, std::string_view baseline,
                                      const StreamCompressionModel& model);

private:
    uint32_t Fail();

    std::span<const uint8_t> data_;
    size_t bitPosition_ = 0;
    int failedReads_ = 0;
};

}  // namespace bm
