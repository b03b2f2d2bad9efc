// Writes go straight into the caller's buffer; a partly filled last byte is kept with zero high
// bits, so AsSpan is always current without a flush step.
#include "engine/net/DataStreamWriter.h"

#include <bit>
#include <cstring>

namespace bm {

// Packs values low bit first into a fixed buffer, with bitLength_ as the only cursor. Multi-part
// writes check room for the whole value before the first bit, or rewind through SaveState and
// RestoreState, so a failure leaves no fragment behind. Packed writes reduce a value to a delta,
// fold it to unsigned, then emit a bucket prefix and an offset.
DataStreamWriter::DataStreamWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

bool DataStreamWriter::Fail() {
    ++failedWrites_;
    return false;
}

void DataStreamWriter::RestoreState(const State& state) {
    // Only rewinding is possible; a state ahead of the current length is ignored, failure count
    // included.
    if (state.bitLength > bitLength_) return;
    bitLength_ = state.bitLength;
    failedWrites_ = state.failedWrites;
    // Clear the stale high bits of the new last byte so later writes can OR into it.
    if (bitLength_ % 8 != 0) {
        // At bitLength 13, used is 5 and byte 1 is masked with 0x1F. A byte-aligned length needs
        // no clearing, since WriteRawBits assigns fresh bytes instead of ORing into them.
        const int used = static_cast<int>(bitLength_ % 8);
        buffer_[bitLength_ / 8] &= static_cast<uint8_t>((1u << used) - 1u);
    }
}

bool DataStreamWriter::AlignToByte() {
    const int pad = static_cast<int>((8 - bitLength_ % 8) % 8);
    // An already aligned stream only reports its status; no new failure is counted.
    return pad == 0 ? !HasFailedWrites() : WriteRawBits(0, pad);
}

bool DataStreamWriter::WriteRawBits(uint32_t value, int numBits) {
    if (HasFailedWrites() || numBits < 0 || numBits > 32) return Fail();
    if (numBits == 0) return true;
    if (bitLength_ + static_cast<size_t>(numBits) > buffer_.size() * 8) return Fail();

    // Bits above numBits must be dropped, or they would spill into the unused high bits that the
    // next write ORs into. Full width is split off because shifting 1u by 32 is undefined.
    uint64_t bits = numBits == 32 ? value : (value & ((1u << numBits) - 1u));
    size_t byte = bitLength_ / 8;
    const int used = static_cast<int>(bitLength_ % 8);
    bitLength_ += static_cast<size_t>(numBits);

    int remaining = numBits;
    // Tops up the partly used byte first. With used 5, writing 8 bits of 0xFF puts three in this
    // byte and leaves 0x1F for the next. A value that fits entirely makes remaining zero or
    // negative, so the loop below is skipped.
    if (used != 0) {
        buffer_[byte] = static_cast<uint8_t>(buffer_[byte] | ((bits << used) & 0xffu));
        const int taken = 8 - used;
        bits >>= taken;
        remaining -= taken;
        ++byte;
    }
    while (remaining > 0) {
        buffer_[byte++] = static_cast<uint8_t>(bits & 0xffu);
        bits >>= 8;
        remaining -= 8;
    }
    return true;
}

bool DataStreamWriter::WriteBytes(std::span<const uint8_t> bytes) {
    if (HasFailedWrites()) return Fail();
    if (bitLength_ + bytes.size() * 8 > buffer_.size() * 8) return Fail();
    if (bitLength_ % 8 == 0) {
        if (!bytes.empty()) std::memcpy(buffer_.data() + bitLength_ / 8, bytes.data(), bytes.size());
        bitLength_ += bytes.size() * 8;
        return true;
    }
    // Room was checked for the whole block, so these results can be ignored.
    for (uint8_t b : bytes) WriteRawBits(b, 8);
    return true;
}

bool DataStreamWriter::WriteBits(std::span<const uint8_t> bits, size_t numBits) {
    if (HasFailedWrites() || numBits > bits.size() * 8) return Fail();
    if (bitLength_ + numBits > buffer_.size() * 8) return Fail();
    // For numBits 45, whole is 5: one 32-bit write, one single byte, then the low 5 bits of
    // bits[5]. The last byte is touched only when a remainder exists, which keeps the index inside
    // the span.
    const size_t whole = numBits / 8;
    size_t i = 0;
    for (; i + 4 <= whole; i += 4)
        WriteRawBits(static_cast<uint32_t>(bits[i]) | static_cast<uint32_t>(bits[i + 1]) << 8 |
                         static_cast<uint32_t>(bits[i + 2]) << 16 | static_cast<uint32_t>(bits[i + 3]) << 24,
                     32);
    for (; i < whole; ++i) WriteRawBits(bits[i], 8);
    if (numBits % 8 != 0) WriteRawBits(bits[whole], static_cast<int>(numBits % 8));
    return true;
}

bool DataStreamWriter::WriteULong(uint64_t value) {
    // Checks both halves together, so the low half is never written without the high one.
    if (bitLength_ + 64 > buffer_.size() * 8) return Fail();
    WriteRawBits(static_cast<uint32_t>(value), 32);
    return WriteRawBits(static_cast<uint32_t>(value >> 32), 32);
}

bool DataStreamWriter::WriteFloat(float value) { return WriteRawBits(std::bit_cast<uint32_t>(value), 32); }

bool DataStreamWriter::WritePackedUInt(uint32_t value, const StreamCompressionModel& model) {
    const int bucket = model.BucketOf(value);
    const int prefixLength = model.PrefixLength(bucket);
    const int offsetBits = model.OffsetBits(bucket);
    // Prefix and offset are checked as one unit, because a prefix without its offset would make
    // the reader take following bits as the offset.
    if (HasFailedWrites() ||
        bitLength_ + static_cast<size_t>(prefixLength + offsetBits) > buffer_.size() * 8)
        return Fail();
    WriteRawBits(model.PrefixCode(bucket), prefixLength);
    return WriteRawBits(value - model.BucketStart(bucket), offsetBits);
}

bool DataStreamWriter::WritePackedUIntDelta(uint32_t value, uint32_t baseline, const StreamCompressionModel& model) {
    // Folding keeps small differences of either sign small: baseline 10 and value 12 give d = -2,
    // folded to 3; value 8 gives d = 2, folded to 4.
    return WritePackedUInt(FoldDelta(baseline - value), model);
}

bool DataStreamWriter::WritePackedIntDelta(int32_t value, int32_t baseline, const StreamCompressionModel& model) {
    // Unsigned arithmetic wraps where signed subtraction could overflow, and deltas across zero
    // stay small: baseline -1 and value 1 still give -2.
    return WritePackedUIntDelta(static_cast<uint32_t>(value), static_cast<uint32_t>(baseline), model);
}

bool DataStreamWriter::WritePackedFloatDelta(float value, float baseline, const StreamCompressionModel&) {
    if (value == baseline) return WriteRawBits(0, 1);
    // 33 is the flag bit plus the raw float. An unchanged value needs just one bit, so it can
    // still fit when this check would fail.
    if (HasFailedWrites() || bitLength_ + 33 > buffer_.size() * 8) return Fail();
    WriteRawBits(1, 1);
    return WriteRawBits(std::bit_cast<uint32_t>(value), 32);
}

bool DataStreamWriter::WritePackedFixedStringDelta(std::string_view value, std::string_view baseline,
                                                   const StreamCompressionModel& model) {
    const State before = SaveState();
    const auto byteAt = [](std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); };
    bool ok = WritePackedUIntDelta(static_cast<uint32_t>(value.size()), static_cast<uint32_t>(baseline.size()), model);
    for (size_t i = 0; ok && i < value.size(); ++i) {
        ok = i < baseline.size() ? WritePackedUIntDelta(byteAt(value, i), byteAt(baseline, i), model)
                                 : WritePackedUInt(byteAt(value, i), model);
    }
    if (!ok) {
        RestoreState(before);
        // RestoreState also reset the failure count, so it is set again here: the whole string
        // counts as one failure, and later writes keep being refused.
        failedWrites_ = before.failedWrites + 1;
    }
    return ok;
}

}  // namespace bm
