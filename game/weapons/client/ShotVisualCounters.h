// The new-shot test the weapon visuals share: shots (or projectiles) past the presented counter.
// The presented counters live outside prediction, so each shot is reacted to once however often
// its tick is re-simulated, and a counter set back or wrapped shows nothing.
#pragma once

#include <cstdint>

namespace game::ShotVisualCounters {

inline uint32_t NewSince(uint32_t presented, uint32_t running) { return presented < running ? running - presented : 0u; }

}  // namespace game::ShotVisualCounters
