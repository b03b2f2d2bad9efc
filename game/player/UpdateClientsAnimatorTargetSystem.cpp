// Orbit-camera aim for the remote characters a client shows.
#include "game/player/UpdateClientsAnimatorTargetSystem.h"

#include "engine/net/GhostComponents.h"
#include "game/player/AnimatorTargetUtilities.h"
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

namespace game {

// Selects the characters this client does not own and, each update, passes every one's
// orbit-camera aim point on to the shared aiming helper. The second query serves purely as a run
// condition and is not kept.
void UpdateClientsAnimatorTargetSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, ThirdPersonCharacterControl, OwningPlayer,
                                              PlayerStateHolder>()
                                     .WithNone<bm::GhostOwnerIsLocal>());
    // A spectating client (no own character) leaves the others' targets alone.
    RequireForUpdate(GetEntityQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal>()));
}

void UpdateClientsAnimatorTargetSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // The characters are handled one at a time on the calling thread, from a list of entities
    // taken before the first one is aimed.
    for (const bm::Entity character : characters_.ToEntityArray()) {
        AnimatorTargetUtilities::AimCharacter(world, character, AnimatorTargetUtilities::OrbitCameraAimPoint(world, character));
    }
}

}  // namespace game
