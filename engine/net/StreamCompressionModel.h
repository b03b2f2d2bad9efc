// The code table that packed numbers use on the wire: a short prefix picks a bucket, then the
// offset inside the bucket follows in the bucket's bit count. Writer and reader share one model.
#pragma once

#include <array>
#include <cstdint>

namespace bm {

class StreamCompressionModel {
public:
    static constexpr int BucketCount = 6;

    // The one model every stream uses; both ends must agree, so there is no per-world variant.
    static const StreamCompressionModel& Default();

    int BucketOf(uint32_t value) const;
    // Prefix of a bucket, written least significant bit first.
    uint32_t PrefixCode(int bucket) const { return prefixCode_[bucket]; }
    int PrefixLength(int bucket) const { return prefixLength_[bucket]; }
    int OffsetBits(int bucket) const { return offsetBits_[bucket]; }
    uint32_t BucketStart(int bucket) const { return bucketStart_[bucket]; }
    // Bits a value costs: prefix plus offset.
    int CostInBits(uint32_t value) const;

private:
    StreamCompressionModel();

    std::array<uint32_t, BucketCount> prefixCode_{};
    std::array<int, BucketCount> prefixLength_{};
    std::array<int, BucketCount> offsetBits_{};
    std::array<uint32_t, BucketCount> bucketStart_{};
};

}  // namespace bm
