// A simulation tick number as both ends of a connection count it. The raw value 0 means "no valid
// tick"; valid ticks carry a 31-bit index that wraps, so comparisons are wrap-safe as long as the
// two ticks are less than 2^30 apart.
#pragma once

#include <cstdint>

namespace bm {

class NetworkTick {
public:
    static constexpr uint32_t IndexMask = 0x7fffffffu;

    // The invalid tick.
    constexpr NetworkTick() = default;
    constexpr explicit NetworkTick(uint32_t tickIndex) : raw_(((tickIndex & IndexMask) << 1) | 1u) {}

    static constexpr NetworkTick Invalid() { return {}; }
    // The raw wire value (0 = invalid), as stored in snapshot records and command streams.
    static constexpr NetworkTick FromSerialized(uint32_t raw) {
        NetworkTick t;
        t.raw_ = raw == 0 ? 0 : (raw | 1u);
        return t;
    }
    constexpr uint32_t SerializedData() const { return raw_; }

    constexpr bool IsValid() const { return raw_ != 0; }
    // Only meaningful for a valid tick.
    constexpr uint32_t TickIndexForValidTick() const { return raw_ >> 1; }

    // Signed distance in ticks from older to this; both must be valid.
    constexpr int32_t TicksSince(NetworkTick older) const {
        const uint32_t d = (TickIndexForValidTick() - older.TickIndexForValidTick()) & IndexMask;
        // Sign-extend the 31-bit difference.
        return static_cast<int32_t>(d << 1) >> 1;
    }
    // False when either tick is invalid.
    constexpr bool IsNewerThan(NetworkTick other) const {
        return IsValid() && other.IsValid() && TicksSince(other) > 0;
    }

    constexpr void Add(uint32_t ticks) {
        if (IsValid()) *this = NetworkTick(TickIndexForValidTick() + ticks);
    }
    constexpr void Subtract(uint32_t ticks) {
        if (IsValid()) *this = NetworkTick(TickIndexForValidTick() - ticks);
    }
    constexpr void Increment() { Add(1); }
    constexpr void Decrement() { Subtract(1); }
    constexpr NetworkTick operator+(uint32_t ticks) const {
        NetworkTick t = *this;
        t.Add(ticks);
        return t;
    }
    constexpr NetworkTick operator-(uint32_t ticks) const {
        NetworkTick t = *this;
        t.Subtract(ticks);
        return t;
    }

    friend constexpr bool operator==(NetworkTick, NetworkTick) = default;

private:
    uint32_t raw_ = 0;
};

}  // namespace bm
