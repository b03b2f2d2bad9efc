// The weapon module's groups and systems, listed explicitly.
#include "game/match/WeaponsRegistration.h"

#include "engine/ecs/SystemBase.h"
#include "game/match/ActiveWeaponSystem.h"
#include "game/match/CharacterViewSetupSystem.h"
#include "game/match/ClientWeaponSwapSystem.h"
#include "game/match/ServerWeaponSwapSystem.h"
#include "game/match/WeaponsSimulationSystem.h"
#include "game/weapons/ProjectilePredictionUpdateGroup.h"
#include "game/weapons/ProjectileVisualsUpdateGroup.h"
#include "game/weapons/WeaponPredictionUpdateGroup.h"
#include "game/weapons/WeaponVisualsUpdateGroup.h"

namespace game {

// Adds the weapon module's four update groups and then its five systems to the given registry, in
// two chained calls. Nothing is discovered automatically here, so a new weapon group or system
// needs its own Add line. The function keeps no state of its own and works only on the caller's
// registry.
void RegisterWeaponSystems(bm::SystemRegistry& registry) {
    registry.Add<WeaponPredictionUpdateGroup>()
        .Add<ProjectilePredictionUpdateGroup>()
        .Add<WeaponVisualsUpdateGroup>()
        .Add<ProjectileVisualsUpdateGroup>();
    registry.Add<CharacterViewSetupSystem>()
        .Add<ActiveWeaponSystem>()
        .Add<ServerWeaponSwapSystem>()
        .Add<ClientWeaponSwapSystem>()
        .Add<WeaponsSimulationSystem>();
}

}  // namespace game
