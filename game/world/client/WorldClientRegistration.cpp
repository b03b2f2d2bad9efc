// The gameplay world's presentation systems, listed explicitly.
#include "game/world/client/WorldClientRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/world/client/MeshInstanceSystem.h"
#include "game/world/client/PlayerAudioSystem.h"
#include "game/world/client/RenderEnvironmentSystem.h"
#include "game/world/client/WeaponAudioSystem.h"

namespace game {

void RegisterWorldClientSystems(bm::SystemRegistry& registry) {
    registry.Add<PlayerAudioSystem>().Add<WeaponAudioSystem>().Add<RenderEnvironmentSystem>().Add<MeshInstanceSystem>();
}

}  // namespace game
