// xxHash32, written from the published algorithm description (primes, 16-byte stripes, avalanche).
#include "engine/animation/AnimationHash.h"

#include <bit>

namespace bm {
namespace {

// Hashes byte ranges and names to 32 bits, keeping no state between calls. XxHash32 runs 16-byte
// blocks through four accumulators, then takes the leftover words and the leftover bytes, and
// AnimationNameHash feeds it a name with seed 0. The arithmetic is on uint32_t and depends on its
// wraparound modulo 2^32.
constexpr uint32_t kPrime1 = 2654435761u;
constexpr uint32_t kPrime2 = 2246822519u;
constexpr uint32_t kPrime3 = 3266489917u;
constexpr uint32_t kPrime4 = 668265263u;
constexpr uint32_t kPrime5 = 374761393u;

// Input words are little-endian whatever the host order.
uint32_t ReadWord(const std::byte* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Round(uint32_t accumulator, uint32_t input) {
    return std::rotl(accumulator + input * kPrime2, 13) * kPrime1;
}

}  // namespace

uint32_t XxHash32(std::span<const std::byte> bytes, uint32_t seed) {
    const std::byte* p = bytes.data();
    const std::byte* const end = p + bytes.size();
    uint32_t h = 0;
    if (bytes.size() >= 16) {
        uint32_t v1 = seed + kPrime1 + kPrime2;
        uint32_t v2 = seed + kPrime2;
        uint32_t v3 = seed;
        uint32_t v4 = seed - kPrime1;
        // Formed only in this branch, because end - 16 would point before the buffer for shorter
        // input.
        const std::byte* const lastStripe = end - 16;
        do {
            v1 = Round(v1, ReadWord(p));
            v2 = Round(v2, ReadWord(p + 4));
            v3 = Round(v3, ReadWord(p + 8));
            v4 = Round(v4, ReadWord(p + 12));
            p += 16;
        } while (p <= lastStripe);
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    } else {
        h = seed + kPrime5;
    }
    // At most 15 bytes are left for the loops below: a 23-byte input leaves 7, taken as one word
    // and three single bytes.
    h += static_cast<uint32_t>(bytes.size());
    while (end - p >= 4) {
        h = std::rotl(h + ReadWord(p) * kPrime3, 17) * kPrime4;
        p += 4;
    }
    while (p < end) {
        h = std::rotl(h + static_cast<uint32_t>(*p) * kPrime5, 11) * kPrime1;
        ++p;
    }
    // The shifts carry high bits down into the low ones, which multiplication alone cannot do.
    h ^= h >> 15;
    h *= kPrime2;
    h ^= h >> 13;
    h *= kPrime3;
    h ^= h >> 16;
    return h;
}

uint32_t AnimationNameHash(std::string_view name) {
    if (name.empty()) return 0;
    return XxHash32(std::as_bytes(std::span(name.data(), name.size())), 0);
}

}  // namespace bm
