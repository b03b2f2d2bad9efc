// The player's presentation systems, listed explicitly.
#include "game/player/client/PlayerClientRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/player/client/MainCameraSystem.h"
#include "game/player/client/UpdateAnimatorTargetSystem.h"

namespace game {

void RegisterPlayerClientSystems(bm::SystemRegistry& registry) {
    registry.Add<UpdateAnimatorTargetSystem>().Add<MainCameraSystem>();
}

}  // namespace game
