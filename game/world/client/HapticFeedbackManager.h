// The client's one haptics manager: a light, medium or heavy pulse on request, sent to the
// device's haptics (controller rumble). Reached through its singleton instance.
#pragma once

#include "engine/scene/Singleton.h"

namespace bm {
class Haptics;
}

namespace game {

class HapticFeedbackManager : public bm::Singleton<HapticFeedbackManager> {
public:
    // Pulses go to `haptics`; without one they go nowhere.
    explicit HapticFeedbackManager(bm::Haptics* haptics = nullptr) : haptics_(haptics) {}
    void SetHaptics(bm::Haptics* haptics) { haptics_ = haptics; }

    void LightFeeback();
    void MediumFeedback();
    void HeavyFeeback();

private:
    bm::Haptics* haptics_;
};

}  // namespace game
