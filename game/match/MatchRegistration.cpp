// The match module's systems and bakers, listed explicitly.
#include "game/match/MatchRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "engine/ecs/SystemBase.h"
#include "game/match/AimAssistSystem.h"
#include "game/match/CharacterDeathClientSystem.h"
#include "game/match/CharacterDeathServerSystem.h"
#include "game/match/DelayedDespawnSystem.h"
#include "game/match/HealthAuthoring.h"
#include "game/match/NavAgentSystem.h"
#include "game/match/PlayerFinisherSystem.h"
#include "game/match/PlayerRankUpdateSystem.h"
#include "game/match/ThirdPersonPlayerBotInputSystem.h"
#include "game/match/UpdateBotLifeBarSystem.h"
#include "game/match/ConnectionViewerSystem.h"
#include "game/match/UpdateScoreRankingSystem.h"

namespace game {

// Puts eleven systems into the given registry. GameUISystem and GameManagementSystem are not among
// them, so a program that runs those has to add them elsewhere. Add returns something that takes
// the next Add, which is what lets the calls be chained.
void RegisterMatchSystems(bm::SystemRegistry& registry) {
    registry.Add<CharacterDeathServerSystem>().Add<DelayedDespawnSystem>().Add<UpdateBotLifeBarSystem>().Add<ConnectionViewerSystem>();
    registry.Add<NavAgentSystem>().Add<ThirdPersonPlayerBotInputSystem>().Add<AimAssistSystem>();
    registry.Add<CharacterDeathClientSystem>()
        .Add<PlayerFinisherSystem>()
        .Add<PlayerRankUpdateSystem>()
        .Add<UpdateScoreRankingSystem>();
}

void RegisterMatchBakers(bm::BakerRegistry& registry) {
    // The baker is filed under the string in kTypeName, so changing that constant changes the key.
    // Bake is static and builds its own HealthAuthoring, so no instance is needed.
    registry.Register(HealthAuthoring::kTypeName, &HealthAuthoring::Baker::Bake);
}

}  // namespace game
