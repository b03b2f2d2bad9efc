// Orbit-camera aim for every character the server drives.
#include "game/player/UpdateServerAnimatorTargetSystem.h"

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
    bm::World& world = GetWorld();
    for (const bm::Entity character : characters_.ToEntityArray()) {
        AnimatorTargetUtilities::AimCharacter(world, character, AnimatorTargetUtilities::OrbitCameraAimPoint(world, character));
    }
}

}  // namespace game
