// Predicts the integer members of a snapshot record from the three newest acknowledged baselines,
// so that steadily changing counters and positions cost a zero delta. Server and client compute
// it from the same ticks and records with integer arithmetic only, so both get the same value.
#pragma once

#include "engine/net/NetworkTick.h"

#include <cstdint>

namespace bm {

class GhostDeltaPredictor {
public:
    // tick: the snapshot being written; baseline0 the newest baseline, baseline2 the oldest. With
    // any tick invalid or out of order, every prediction is the newest baseline's value.
    GhostDeltaPredictor(NetworkTick tick, NetworkTick baseline0, NetworkTick baseline1, NetworkTick baseline2) {
        if (!tick.IsValid() || !baseline0.IsValid() || !baseline1.IsValid() || !baseline2.IsValid()) return;
        const int64_t ahead = tick.TicksSince(baseline0);
        const int64_t span0 = baseline0.TicksSince(baseline1);
        const int64_t span1 = baseline1.TicksSince(baseline2);
        if (ahead <= 0 || span0 <= 0 || span1 <= 0 || ahead > MaxTicks || span0 > MaxTicks || span1 > MaxTicks)
            return;
        ahead_ = ahead;
        span0_ = span0;
        span1_ = span1;
    }

    // Extrapolates b0 at the rate of (b1 -> b0) when that rate equals the rate of (b2 -> b1);
    // otherwise b0 as it is. Values are 32-bit patterns that wrap; steps are signed distances.
    uint32_t PredictUInt(uint32_t b0, uint32_t b1, uint32_t b2) const {
        if (span0_ == 0) return b0;
        const int64_t step0 = static_cast<int32_t>(b0 - b1);
        const int64_t step1 = static_cast<int32_t>(b1 - b2);
        if (step0 == 0 || step0 * span1_ != step1 * span0_) return b0;
        const int64_t delta = step0 * ahead_ / span0_;
        if (delta > MaxStep || delta < -MaxStep) return b0;
        return b0 + static_cast<uint32_t>(delta);
    }
    int32_t PredictInt(int32_t b0, int32_t b1, int32_t b2) const {
        return static_cast<int32_t>(
            PredictUInt(static_cast<uint32_t>(b0), static_cast<uint32_t>(b1), static_cast<uint32_t>(b2)));
    }

private:
    // Baselines further apart than this are too old to say anything about the next value.
    static constexpr int64_t MaxTicks = 1 << 12;
    static constexpr int64_t MaxStep = int64_t{1} << 30;

    int64_t ahead_ = 0;
    int64_t span0_ = 0;
    int64_t span1_ = 0;
};

}  // namespace bm
