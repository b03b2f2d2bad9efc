// One evaluation per animator per frame; the animator itself refuses a second one. Animators hold
// all their state, so they are evaluated on the workers, each by one of them.
#include "game/player/CharacterAnimationSystem.h"

#include "engine/ecs/Jobs.h"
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
    // Gathered chunk by chunk on the workers, each animator listed by whichever entity claims it
    // first, so one that two entities share runs once (animators are independent, so in any
    // order); then run in small even runs, as chunks hold too many characters to spread well.
    const size_t count = size_t(animators_.CalculateEntityCount());
    due_.resize(count);
    claims_.Begin(count);
    animators_
        .ScheduleParallel([this](const CharacterAnimator& animator, const bm::EntityIndexInQuery index) {
            bm::Animator* a = animator.Animator.get();
            due_[size_t(index.Value)] = claims_.Claim(a) ? a : nullptr;
        })
        .Complete();
    bm::Jobs::ScheduleParallelFor(static_cast<int>(count), kAnimatorsPerJob, [this, frame, deltaTime](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if (bm::Animator* animator = due_[size_t(i)]) animator->Update(frame, deltaTime);
        }
    }).Complete();
}

}  // namespace game
