// Registration of projectile spawning and motion, classification, the three projectile kinds and the server's
// shot-result limit.
#include "game/weapons/ProjectileRegistration.h"

#include "game/weapons/GrenadeSystem.h"
#include "game/weapons/ProjectileBulletSimulationSystem.h"
#include "game/weapons/ProjectileClassificationSystem.h"
#include "game/weapons/PrefabWeaponSimulationSystem.h"
#include "game/weapons/ProjectilePredictionUpdateGroup.h"
#include "game/weapons/ProjectileSimulationSystem.h"
#include "game/weapons/RaycastVisualEventLimitSystem.h"
#include "game/weapons/RocketSimulationSystem.h"

namespace game {

// Hands the whole projectile feature to the registry through one chain of Add calls. The chain
// does not show the order within a tick: that comes from Declare, where ProjectileSimulationSystem
// asks to be first in ProjectilePredictionUpdateGroup, RocketSimulationSystem asks to follow it,
// and RaycastVisualEventLimitSystem runs on the server after prediction.
void RegisterProjectileSystems(bm::SystemRegistry& registry) {
    registry.Add<ProjectilePredictionUpdateGroup>()
        .Add<PrefabWeaponSimulationSystem>()
        .Add<ProjectileSimulationSystem>()
        .Add<ProjectileBulletSimulationSystem>()
        .Add<GrenadeSystem>()
        .Add<RocketSimulationSystem>()
        .Add<ProjectileClassificationSystem>()
        .Add<RaycastVisualEventLimitSystem>();
}

}  // namespace game
