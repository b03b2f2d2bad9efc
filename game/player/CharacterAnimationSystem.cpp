// One evaluation per animator per frame; the animator itself refuses a second one. Animators hold
// all their state, so they are evaluated on the workers, each by one of them.
#include "game/player/CharacterAnimationSystem.h"

#include "game/player/CharacterAnimator.h"

namespace game {

void CharacterAnimationSystem::OnCreate() {
    animators_ = GetEntityQuery(bm::QueryDesc().WithAll<CharacterAnimator>());
    RequireForUpdate(animators_);
}

void CharacterAnimationSystem::OnUpdate() {
    ++frame_;
    const float deltaTime = Time().DeltaTime;
    const uint64_t frame = frame_;
    // Chunk by chunk on the workers, each animator run by whichever entity claims it first: one
    // shared by two entities is run once, and as animators are independent, in any order.
    claims_.Begin(size_t(animators_.CalculateEntityCount()));
    animators_
        .ScheduleParallel([this, frame, deltaTime](const CharacterAnimator& animator) {
            if (claims_.Claim(animator.Animator.get())) animator.Animator->Update(frame, deltaTime);
        })
        .Complete();
}

}  // namespace game
