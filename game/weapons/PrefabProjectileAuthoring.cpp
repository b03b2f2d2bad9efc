// Baking of PrefabProjectileAuthoring.
#include "game/weapons/PrefabProjectileAuthoring.h"

#include "game/common/DelayedDespawn.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileAuthoringFields.h"
#include "game/weapons/ProjectileSpawnId.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

namespace game {

// Builds the template that PrefabWeaponSimulationJob instantiates for each shot. Besides the
// tuning, it adds the spawn id and the ignore buffer empty, because the job sets or appends to
// them on the new instance rather than adding them. Velocity, hit state and lifetime counter keep
// their zero defaults in the template.
void PrefabProjectileAuthoring::Baker::Bake(bm::Baker& baker) {
    using ProjectileAuthoringFields::Number;
    PrefabProjectile projectile;
    projectile.Speed = Number(baker, "Speed", 10.0f);
    // Gravity is signed, so it has no minimum, while the two durations below are held at zero or
    // more.
    projectile.Gravity = Number(baker, "Gravity", -10.0f);
    projectile.MaxLifetime = Number(baker, "MaxLifetime", 5.0f, 0.0f);
    projectile.VisualOffsetCorrectionDuration = Number(baker, "VisualOffsetCorrectionDuration", 0.3f, 0.0f);
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, projectile);
    baker.AddComponent(entity, ProjectileSpawnId{});
    baker.AddBuffer<WeaponShotIgnoredEntity>(entity);
    baker.AddComponent(entity, DelayedDespawn{});
    // Enabling it later is what starts the despawn.
    baker.SetComponentEnabled<DelayedDespawn>(entity, false);
}

}  // namespace game
