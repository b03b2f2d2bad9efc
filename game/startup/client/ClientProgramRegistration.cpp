// The client program's presentation systems, one registration per subsystem with presentation.
#include "game/startup/client/ClientProgramRegistration.h"

#include "game/match/client/MatchClientRegistration.h"
#include "game/player/client/PlayerClientRegistration.h"
#include "game/weapons/client/WeaponVisualsRegistration.h"
#include "game/world/client/WorldClientRegistration.h"

namespace game {

void RegisterClientProgramSystems(bm::SystemRegistry& registry) {
    RegisterPlayerClientSystems(registry);
    RegisterWorldClientSystems(registry);
    RegisterMatchClientSystems(registry);
    RegisterWeaponVisualSystems(registry);
}

}  // namespace game
