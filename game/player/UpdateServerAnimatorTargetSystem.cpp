// Orbit-camera aim for every character the server drives, spread over the workers.
#include "game/player/UpdateServerAnimatorTargetSystem.h"

#include "engine/ecs/Jobs.h"
#include "engine/net/GhostComponents.h"
#include "game/player/AnimatorTargetUtilities.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

namespace game {

void UpdateServerAnimatorTargetSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, ThirdPersonCharacterControl, OwningPlayer,
                                              PlayerStateHolder, bm::GhostOwnerIsLocal>());
    RequireForUpdate(characters_);
}

void UpdateServerAnimatorTargetSystem::OnUpdate() {
    // Each character writes only its own target point and weapon socket and reads transforms and
    // cameras nothing here writes. When no two characters share a target point or socket the
    // order is free; otherwise they go one after another in query order, as ever.
    // Gathered and claimed on the workers, each character into its place in query order.
    items_.resize(size_t(characters_.CalculateEntityCount()));
    written_.Begin();
    characters_
        .ScheduleParallel([this](const bm::Entity character, const ThirdPersonCharacterComponent& component, const OwningPlayer& owner,
                                 const PlayerStateHolder& state, const bm::EntityIndexInQuery index) {
            items_[size_t(index.Value)] = Item{character, &component, &owner, &state};
            written_.ClaimConcurrent(component.AnimatorTargetPoint);
            written_.ClaimConcurrent(component.WeaponSocketEntity);
        })
        .Complete();
    ExclusiveTargets::Verdict verdict = written_.ConcurrentVerdict();
    if (verdict == ExclusiveTargets::Verdict::Unknown) {
        written_.Begin();
        for (const Item& item : items_) {
            written_.Claim(item.Component->AnimatorTargetPoint);
            written_.Claim(item.Component->WeaponSocketEntity);
        }
        verdict = written_.Exclusive() ? ExclusiveTargets::Verdict::Exclusive : ExclusiveTargets::Verdict::Shared;
    }
    const AnimatorTargetUtilities::Lookups lookups(GetWorld());
    const auto aim = [this, &lookups](const int begin, const int end) {
        for (int i = begin; i < end; ++i) {
            const Item& item = items_[size_t(i)];
            AnimatorTargetUtilities::AimCharacter(lookups, item.Character, *item.Component, *item.State,
                                                  AnimatorTargetUtilities::OrbitCameraAimPoint(lookups, *item.Owner));
        }
    };
    if (verdict != ExclusiveTargets::Verdict::Exclusive) {
        aim(0, int(items_.size()));
        return;
    }
    bm::Jobs::ScheduleParallelFor(int(items_.size()), kCharactersPerJob, aim).Complete();
}

}  // namespace game
