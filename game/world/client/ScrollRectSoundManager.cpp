// The scroll tick: distance from the last tick against the threshold.
#include "game/world/client/ScrollRectSoundManager.h"

#include "game/world/client/AudioManager.h"
#include "game/world/client/HapticFeedbackManager.h"

namespace game {

// Bind sets the point that scroll distance is measured from, and each tick then moves that point
// to where it happened.
void ScrollRectSoundManager::Bind(const bm::float2& normalizedPosition) {
    lastScrollPosition = normalizedPosition;
    bound_ = true;
}

void ScrollRectSoundManager::OnScrollValueChanged(const bm::float2& position) {
    // The negated comparison also rejects a NaN distance.
    if (!bound_ || !(glm::distance(position, lastScrollPosition) > scrollThreshold)) return;
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(scrollSoundName);
    if (HapticFeedbackManager* haptics = HapticFeedbackManager::Instance()) haptics->LightFeeback();
    // Moved only on a tick, so small moves add up: two of 0.06 in one direction pass the 0.1
    // threshold together.
    lastScrollPosition = position;
}

}  // namespace game
