// Engine time (seconds since start, stepped by the frame loop or by tests) and UTC wall-clock time.
// Engine time never follows the wall clock on its own: whoever runs the frame advances it.
#pragma once

#include "engine/core/UtcTime.h"

#include <atomic>

namespace bm {

class Clock {
public:
    Clock() = default;
    explicit Clock(double startTime) : time_(startTime) {}
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // The process-wide engine clock, advanced once per frame by the program's main loop.
    static Clock& Default();

    // Engine time in seconds. Readable from any thread.
    double Time() const { return time_.load(std::memory_order_acquire); }
    void Advance(double deltaSeconds);
    void Set(double seconds) { time_.store(seconds, std::memory_order_release); }

    // Wall-clock UTC now, at 100 ns resolution.
    static UtcTime UtcNow() { return UtcTime::Now(); }

private:
    std::atomic<double> time_{0.0};
};

}  // namespace bm
