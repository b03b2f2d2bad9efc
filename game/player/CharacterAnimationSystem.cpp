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
    // One pass chunk by chunk on the workers: each animator runs in the job of whichever entity
    // claims it first, so one that two entities share runs once (animators are independent, so in
    // any order). Character chunks hold a few entities each, so the chunks spread evenly as they are.
    claims_.Begin(size_t(animators_.CalculateEntityCount()));
    animators_
        .ScheduleParallel([this, frame, deltaTime](const CharacterAnimator& animator) {
            bm::Animator* a = animator.Animator.get();
            if (claims_.Claim(a)) a->Update(frame, deltaTime);
        })
        .Complete();
}

}  // namespace game
