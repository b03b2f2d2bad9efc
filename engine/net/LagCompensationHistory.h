// Server: what the world looked like at each recent tick, for rewinding hit checks to what a
// player saw. A ring of per-tick slots that a system opens each simulated tick and the physics
// layer fills with whatever it needs to rewind; a command's tick minus its interpolation delay
// (CommandDataInterpolationDelay on the command target) names the slot to check against.
#pragma once

#include "engine/net/NetworkTick.h"

#include <any>
#include <array>

namespace bm {

class LagCompensationHistory {
public:
    static constexpr int Capacity = 32;

    struct Slot {
        NetworkTick Tick;
        std::any Data;  // the physics layer's record of this tick
    };

    // Opens (and clears) the slot of tick, dropping what was kept for the tick Capacity before.
    Slot& BeginTick(NetworkTick tick);
    // The slot of tick; null when the tick is not (or no longer) kept.
    Slot* At(NetworkTick tick);
    const Slot* At(NetworkTick tick) const;
    // The newest kept slot not newer than the tick that a command of commandTick saw, given its
    // interpolation delay in ticks; null when nothing old enough is kept.
    const Slot* ForCommand(NetworkTick commandTick, uint32_t interpolationDelay) const;
    NetworkTick NewestTick() const { return newest_; }

private:
    std::array<Slot, Capacity> slots_;
    NetworkTick newest_;
};

}  // namespace bm
