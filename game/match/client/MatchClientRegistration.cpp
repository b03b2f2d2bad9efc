// The match's presentation systems, listed explicitly.
#include "game/match/client/MatchClientRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/match/client/CharacterEffectMaterialSystem.h"
#include "game/match/client/CharacterInAimTarget.h"
#include "game/match/client/ClientCharacterVisualSystem.h"
#include "game/match/client/ComputeSkinMatricesBakingSystem.h"
#include "game/match/client/UpdateEffectSystem.h"

namespace game {

// Adds the systems to the registry in one chain; a new presentation system must be added here as
// well, while ordering rules such as running after ClientGameSystem stay in each system's own
// Declare.
void RegisterMatchClientSystems(bm::SystemRegistry& registry) {
    registry.Add<ClientCharacterVisualSystem>()
        .Add<CharacterEffectMaterialSystem>()
        .Add<UpdateEffectSystem>()
        .Add<CharacterInAimTarget>()
        .Add<ComputeSkinMatricesBakingSystem>();
}

}  // namespace game
