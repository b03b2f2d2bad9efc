// Orbit-camera aim for every character the server drives, spread over the workers chunk by chunk.
#include "game/player/UpdateServerAnimatorTargetSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/player/AnimatorTargetUtilities.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

#include <span>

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
    // The claims read one column per chunk on this thread, cheaper than a pass on the workers
    // and the wait for it; the aim itself then runs chunk by chunk on the workers.
    written_.Begin();
    characters_.ForEachChunk([this](const bm::ChunkView& chunk) {
        const std::span<const ThirdPersonCharacterComponent> components = chunk.GetComponents<ThirdPersonCharacterComponent>();
        chunk.ForEachPassing([&](const int i) {
            written_.Claim(components[size_t(i)].AnimatorTargetPoint);
            written_.Claim(components[size_t(i)].WeaponSocketEntity);
        });
    });
    const AnimatorTargetUtilities::Lookups lookups(GetWorld());
    const auto aim = [&lookups](const bm::Entity character, const ThirdPersonCharacterComponent& component, const OwningPlayer& owner,
                                const PlayerStateHolder& state) {
        AnimatorTargetUtilities::AimCharacter(lookups, character, component, state,
                                              AnimatorTargetUtilities::OrbitCameraAimPoint(lookups, owner));
    };
    if (!written_.Exclusive()) {
        characters_.ForEach(aim);
        return;
    }
    characters_.ScheduleParallel(aim).Complete();
}

}  // namespace game
