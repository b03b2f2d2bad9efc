// Parameter forwarding and evaluation of SceneAnimator.
#include "game/world/client/SceneAnimator.h"

#include "engine/animation/Animator.h"

#include <algorithm>

namespace game {

// The value is recorded even without an engine animator, so GetFloat answers the same either way;
// a name never set reads as 0.
void SceneAnimator::SetFloat(std::string_view name, float value) {
    if (auto it = floats_.find(name); it != floats_.end()) {
        it->second = value;
    } else {
        floats_.emplace(std::string(name), value);
    }
    if (animator) animator->SetFloat(name, value);
}

float SceneAnimator::GetFloat(std::string_view name) const {
    const auto it = floats_.find(name);
    return it != floats_.end() ? it->second : 0.0f;
}

void SceneAnimator::SetTrigger(std::string_view name) {
    triggers_.emplace_back(name);
    if (animator) animator->SetBool(name, true);
}

void SceneAnimator::Update() {
    // Cleared before the null check, so events last only until the next update.
    events_.clear();
    if (!animator) return;
    // A negative speed counts as 0, which holds the animation still instead of running it
    // backwards.
    animator->Update(++frame_, DeltaTime() * std::max(speed, 0.0f));
    for (const bm::AnimationEvent& event : animator->Events()) events_.push_back(event.NameHash);
}

}  // namespace game
