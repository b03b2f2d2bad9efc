// One evaluation per animator per frame; the animator itself refuses a second one.
#include "game/player/CharacterAnimationSystem.h"

#include "game/player/CharacterAnimator.h"

namespace game {

void CharacterAnimationSystem::OnCreate() {
    animators_ = GetEntityQuery(bm::QueryDesc().WithAll<CharacterAnimator>());
    RequireForUpdate(animators_);
}

void CharacterAnimationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    ++frame_;
    const float deltaTime = Time().DeltaTime;
    for (const bm::Entity e : animators_.ToEntityArray()) {
        const CharacterAnimator& animator = world.GetComponentObject<CharacterAnimator>(e);
        if (animator.Animator) animator.Animator->Update(frame_, deltaTime);
    }
}

}  // namespace game
