// A Haptics that only records the pulses asked of it, for tests of the code that asks.
#pragma once

#include "engine/audio/Haptics.h"

#include <vector>

namespace bm {

class RecordingHaptics final : public Haptics {
public:
    void Pulse(HapticPulse pulse) override { pulses_.push_back(pulse); }
    const std::vector<HapticPulse>& Pulses() const { return pulses_; }
    void Clear() { pulses_.clear(); }

private:
    std::vector<HapticPulse> pulses_;
};

}  // namespace bm
