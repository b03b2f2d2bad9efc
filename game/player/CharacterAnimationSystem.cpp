// One evaluation per animator per frame; the animator itself refuses a second one. Animators hold
// all their state, so they are evaluated on the workers, each by one of them.
#include "game/player/CharacterAnimationSystem.h"

#include "engine/ecs/Jobs.h"
#include "game/player/CharacterAnimator.h"

#include <algorithm>

namespace game {

void CharacterAnimationSystem::OnCreate() {
    animators_ = GetEntityQuery(bm::QueryDesc().WithAll<CharacterAnimator>());
    RequireForUpdate(animators_);
}

void CharacterAnimationSystem::OnUpdate() {
    ++frame_;
    const float deltaTime = Time().DeltaTime;
    // Gathered here: component access belongs to this thread. An animator shared by two entities
    // is listed once, so no two workers ever run the same one (animators are independent, so the
    // order they run in does not matter).
    due_.clear();
    animators_.ForEach([this](const CharacterAnimator& animator) {
        if (animator.Animator) due_.push_back(animator.Animator.get());
    });
    std::sort(due_.begin(), due_.end());
    due_.erase(std::unique(due_.begin(), due_.end()), due_.end());
    const uint64_t frame = frame_;
    bm::Jobs::ScheduleParallelFor(static_cast<int>(due_.size()), kAnimatorsPerJob, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) due_[static_cast<size_t>(i)]->Update(frame, deltaTime);
    }).Complete();
}

}  // namespace game
