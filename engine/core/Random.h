// Small seeded 32-bit xorshift generator (13, 17, 5): the same seed gives the same sequence on
// every machine. Plain value, so it can live in components and jobs.
#pragma once

#include <bit>
#include <cstdint>

namespace bm {

class Random {
public:
    // Zero would lock xorshift at zero for ever, so it is replaced by this state.
    static constexpr uint32_t kZeroSeedReplacement = 0x6E624EB7u;

    Random() : Random(1u) {}
    // Takes the seed as state and steps once, so nearby seeds start apart.
    explicit Random(uint32_t seed) : state_(seed != 0 ? seed : kZeroSeedReplacement) { Step(); }

    // A generator for the index-th of many parallel users (projectiles, spawners): the index is
    // scrambled with the Wang hash so consecutive indices give unrelated sequences.
    static Random CreateFromIndex(uint32_t index) { return Random(WangHash(index + 62u)); }
    // Continues from a saved state exactly, with no extra step.
    static Random FromState(uint32_t state) {
        Random r;
        r.state_ = state != 0 ? state : kZeroSeedReplacement;
        return r;
    }

    uint32_t State() const { return state_; }

    // Each draw reads the current state, then steps it.
    uint32_t NextUInt() {
        const uint32_t t = state_;
        Step();
        return t;
    }
    // Uniform in [0, maxExclusive); 0 when maxExclusive is 0.
    uint32_t NextUInt(uint32_t maxExclusive) {
        return static_cast<uint32_t>((static_cast<uint64_t>(NextUInt()) * maxExclusive) >> 32);
    }
    // Uniform in [min, maxExclusive); min when the range is empty.
    int32_t NextInt(int32_t min, int32_t maxExclusive) {
        if (maxExclusive <= min) {
            NextUInt();
            return min;
        }
        const uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - min);
        return static_cast<int32_t>(static_cast<int64_t>(min) + NextUInt(range));
    }
    // Uniform in [0, 1): the top 23 bits of the state as the mantissa of a number in [1, 2).
    float NextFloat() { return std::bit_cast<float>(0x3F800000u | (NextUInt() >> 9)) - 1.0f; }
    // Uniform in [min, max).
    float NextFloat(float min, float max) { return min + NextFloat() * (max - min); }

    static constexpr uint32_t WangHash(uint32_t n) {
        n = (n ^ 61u) ^ (n >> 16);
        n *= 9u;
        n = n ^ (n >> 4);
        n *= 0x27D4EB2Du;
        n = n ^ (n >> 15);
        return n;
    }

private:
    void Step() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
    }

    uint32_t state_;
};

}  // namespace bm
