// The character animation systems, listed explicitly.
#include "game/match/CharacterAnimationRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/match/ClientPlayerAnimationIKHandlerSystem.h"
#include "game/match/ClientPlayerAnimationStateHandlerSystem.h"
#include "game/match/PlayerAnimationStateHandlerSystem.h"
#include "game/match/ThirdPersonPlayerAnimationSystem.h"
#include "game/player/CharacterAnimationSystem.h"
#include "game/player/CharacterAnimatorSetupSystem.h"
#include "game/player/UpdateClientsAnimatorTargetSystem.h"
#include "game/player/UpdateServerAnimatorTargetSystem.h"

namespace game {

// Puts the eight character animation systems into the registry the caller passes in, as one chain
// in which each Add works on what the one before it returned. It holds no state of its own, and
// because the types are named one by one, each system's header has to be included above.
void RegisterCharacterAnimationSystems(bm::SystemRegistry& registry) {
    registry.Add<CharacterAnimatorSetupSystem>()
        .Add<ThirdPersonPlayerAnimationSystem>()
        .Add<CharacterAnimationSystem>()
        .Add<PlayerAnimationStateHandlerSystem>()
        .Add<ClientPlayerAnimationStateHandlerSystem>()
        .Add<ClientPlayerAnimationIKHandlerSystem>()
        .Add<UpdateServerAnimatorTargetSystem>()
        .Add<UpdateClientsAnimatorTargetSystem>();
}

}  // namespace game
