// Haptic pulses as game-controller rumble through SDL: each pulse rumbles every attached
// controller once, stronger and longer from light to heavy. Nothing is queued or rate-limited.
#pragma once

#include "engine/audio/Haptics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct _SDL_GameController;

namespace bm {

struct RumbleSettings {
    uint16_t LowFrequency = 0;   // motor strengths, 0 to 0xFFFF
    uint16_t HighFrequency = 0;
    uint32_t DurationMs = 0;
};

class ControllerHaptics final : public Haptics {
public:
    ControllerHaptics();
    ~ControllerHaptics() override;
    ControllerHaptics(const ControllerHaptics&) = delete;
    ControllerHaptics& operator=(const ControllerHaptics&) = delete;

    static RumbleSettings RumbleOf(HapticPulse pulse);

    // Opens controllers attached since the last call and drops detached ones; call after device
    // events.
    void RefreshControllers();
    size_t ControllerCount() const { return controllers_.size(); }
    void Pulse(HapticPulse pulse) override;

private:
    bool initialised_ = false;
    std::vector<_SDL_GameController*> controllers_;
};

}  // namespace bm
