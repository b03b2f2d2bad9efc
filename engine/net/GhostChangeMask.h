// Change-mask bit arrays of replicated entities: 32-bit words, bit position p is bit (p mod 32) of
// word (p div 32), and a component's bits sit at its own offset, possibly running into the next
// word. Writes touch only the positions they are given.
#pragma once

#include <cstdint>

namespace bm {

inline constexpr int ChangeMaskWordCount(int bitCount) { return (bitCount + 31) / 32; }

// Replaces positions [startOffset, startOffset + numBits) with the low numBits of bits (0..32).
inline void WriteChangeMaskBits(uint32_t* words, int startOffset, int numBits, uint32_t bits) {
    if (numBits <= 0) return;
    const int word = startOffset >> 5;
    const int shift = startOffset & 31;
    const uint64_t fieldMask = (numBits >= 32 ? 0xffffffffull : ((1ull << numBits) - 1ull)) << shift;
    const uint64_t value = (uint64_t{bits} << shift) & fieldMask;
    words[word] = static_cast<uint32_t>((words[word] & ~fieldMask) | value);
    if (shift + numBits > 32) {
        const uint32_t highMask = static_cast<uint32_t>(fieldMask >> 32);
        words[word + 1] = (words[word + 1] & ~highMask) | static_cast<uint32_t>(value >> 32);
    }
}

// The numBits (0..32) at startOffset, in the low bits of the result.
inline uint32_t ReadChangeMaskBits(const uint32_t* words, int startOffset, int numBits) {
    if (numBits <= 0) return 0;
    const int word = startOffset >> 5;
    const int shift = startOffset & 31;
    uint64_t value = words[word] >> shift;
    if (shift + numBits > 32) value |= uint64_t{words[word + 1]} << (32 - shift);
    return static_cast<uint32_t>(value & (numBits >= 32 ? 0xffffffffull : ((1ull << numBits) - 1ull)));
}

}  // namespace bm
