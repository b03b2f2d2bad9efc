// Process-wide engine clock.
#include "engine/core/Clock.h"

namespace bm {

// Engine time is advanced by a compare-exchange loop, so advances from several threads add up
// without losing one.
Clock& Clock::Default() {
    static Clock clock;
    return clock;
}

void Clock::Advance(double deltaSeconds) {
    double current = time_.load(std::memory_order_relaxed);
    while (!time_.compare_exchange_weak(current, current + deltaSeconds, std::memory_order_acq_rel)) {
    }
}

}  // namespace bm
