// Where haptic pulses go: game controllers through SDL in the client, a recorder in tests.
#pragma once

#include "engine/audio/HapticPulse.h"

namespace bm {

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void Pulse(HapticPulse pulse) = 0;
};

}  // namespace bm
