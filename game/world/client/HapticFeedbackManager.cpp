// One pulse per request; nothing is queued or rate-limited.
#include "game/world/client/HapticFeedbackManager.h"

#include "engine/audio/Haptics.h"

namespace game {

void HapticFeedbackManager::LightFeeback() {
    if (haptics_ != nullptr) haptics_->Pulse(bm::HapticPulse::Light);
}

void HapticFeedbackManager::MediumFeedback() {
    if (haptics_ != nullptr) haptics_->Pulse(bm::HapticPulse::Medium);
}

void HapticFeedbackManager::HeavyFeeback() {
    if (haptics_ != nullptr) haptics_->Pulse(bm::HapticPulse::Heavy);
}

}  // namespace game
