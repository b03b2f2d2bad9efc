// The projectile bakers, listed explicitly.
#include "game/weapons/ProjectileBakers.h"

#include "engine/content/BakerRegistry.h"
#include "game/weapons/GrenadeAuthoring.h"
#include "game/weapons/MachineGunVisualsAuthoring.h"
#include "game/weapons/PrefabProjectileAuthoring.h"
#include "game/weapons/ProjectileBulletAuthoring.h"
#include "game/weapons/RocketAuthoring.h"

namespace game {

// Pairs each authoring type name with its static Bake function, so a new projectile baker takes
// effect only once it has a line here. The bakers complement each other: the grenade and bullet
// systems query for PrefabProjectile beside their own component, so such a template needs
// PrefabProjectileAuthoring as well.
void RegisterProjectileBakers(bm::BakerRegistry& registry) {
    registry.Register(PrefabProjectileAuthoring::kTypeName, &PrefabProjectileAuthoring::Baker::Bake);
    registry.Register(ProjectileBulletAuthoring::kTypeName, &ProjectileBulletAuthoring::Baker::Bake);
    registry.Register(GrenadeAuthoring::kTypeName, &GrenadeAuthoring::Baker::Bake);
    registry.Register(RocketAuthoring::kTypeName, &RocketAuthoring::Baker::Bake);
    registry.Register(MachineGunVisualsAuthoring::kTypeName, &MachineGunVisualsAuthoring::Baker::Bake);
}

}  // namespace game
