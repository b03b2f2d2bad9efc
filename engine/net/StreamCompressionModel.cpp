// Bucket table of the packed-number code. Zero costs one bit because unchanged deltas dominate
// snapshots and command streams; the last bucket carries any 32-bit value raw.
#include "engine/net/StreamCompressionModel.h"

namespace bm {

namespace {
// Offset bits per bucket; a bucket's prefix is as many one bits as its index, then a zero (the
// last bucket drops the zero since nothing follows it).
constexpr std::array<int, StreamCompressionModel::BucketCount> kOffsetBits = {0, 2, 4, 8, 16, 32};
}  // namespace

const StreamCompressionModel& StreamCompressionModel::Default() {
    static const StreamCompressionModel model;
    return model;
}

StreamCompressionModel::StreamCompressionModel() {
    uint64_t start = 0;
    for (int b = 0; b < BucketCount; ++b) {
        const bool last = b == BucketCount - 1;
        prefixCode_[b] = (1u << b) - 1u;
        prefixLength_[b] = last ? b : b + 1;
        offsetBits_[b] = kOffsetBits[b];
        bucketStart_[b] = last ? 0u : static_cast<uint32_t>(start);
        start += uint64_t{1} << kOffsetBits[b];
    }
}

int StreamCompressionModel::BucketOf(uint32_t value) const {
    for (int b = 0; b < BucketCount - 1; ++b) {
        const uint64_t end = uint64_t{bucketStart_[b]} + (uint64_t{1} << offsetBits_[b]);
        if (value < end) return b;
    }
    return BucketCount - 1;
}

int StreamCompressionModel::CostInBits(uint32_t value) const {
    const int b = BucketOf(value);
    return prefixLength_[b] + offsetBits_[b];
}

}  // namespace bm
