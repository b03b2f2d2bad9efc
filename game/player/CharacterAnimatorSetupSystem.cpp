// One animator per new character, from a controller loaded once per world.
#include "game/player/CharacterAnimatorSetupSystem.h"

#include "engine/animation/AnimationLibrary.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/ThirdPersonCharacterComponent.h"

namespace game {

void CharacterAnimatorSetupSystem::OnCreate() {
    withoutAnimator_ =
        GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent>().WithNone<CharacterAnimator>());
    RequireForUpdate(withoutAnimator_);
}

void CharacterAnimatorSetupSystem::OnUpdate() {
    if (!loadTried_) {
        loadTried_ = true;
        bm::AnimationLibrary library(bm::Resources::Default().ContentRoot());
        controller_ = library.LoadController(kControllerName);
        // Play goes on without animation: characters keep their state word from control alone.
        if (!controller_) bm::Log::Error("[Animation] No character controller '{0}'; characters stay unanimated", kControllerName);
    }
    if (!controller_) return;
    bm::World& world = GetWorld();
    // Nothing in a server world reads a pose: its animators run their state machines and events
    // only, which is what the state handlers and the finisher rules read.
    const bool poseRead = !bm::HasAny(world.Flags(), bm::WorldFlags::Server);
    // Listed first (structural changes wait until the walk is over) into a list kept for its memory.
    pending_.clear();
    withoutAnimator_.ForEachChunk([this](const bm::ChunkView& chunk) {
        const std::span<const bm::Entity> entities = chunk.Entities();
        chunk.ForEachPassing([&](const int i) { pending_.push_back(entities[size_t(i)]); });
    });
    for (const bm::Entity character : pending_) {
        auto animator = std::make_shared<bm::Animator>(controller_);
        animator->SetPoseEvaluated(poseRead);
        world.AddComponentObject(character, CharacterAnimator{std::move(animator)});
    }
}

}  // namespace game
