// The outcome of a navigation query step, as Detour reports it: success, in progress or failure,
// with detail bits (partial result, out of nodes, invalid parameter, buffer too small).
#pragma once

#include <cstdint>

namespace bm {

struct NavStatus {
    static constexpr uint32_t kFailure = 1u << 31;
    static constexpr uint32_t kSuccess = 1u << 30;
    static constexpr uint32_t kInProgress = 1u << 29;
    static constexpr uint32_t kInvalidParam = 1u << 3;
    static constexpr uint32_t kBufferTooSmall = 1u << 4;
    static constexpr uint32_t kOutOfNodes = 1u << 5;
    static constexpr uint32_t kPartialResult = 1u << 6;

    uint32_t bits = kFailure;

    bool Failed() const { return (bits & kFailure) != 0; }
    bool Succeeded() const { return (bits & kSuccess) != 0; }
    bool InProgress() const { return (bits & kInProgress) != 0; }
    // Success with no detail at all: the whole request was met.
    bool IsExactlySuccess() const { return bits == kSuccess; }
    bool IsExactlyInProgress() const { return bits == kInProgress; }
    bool Has(uint32_t detail) const { return (bits & detail) != 0; }
};

}  // namespace bm
