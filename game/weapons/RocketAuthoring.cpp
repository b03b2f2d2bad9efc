// Baking of RocketAuthoring.
#include "game/weapons/RocketAuthoring.h"

#include "game/weapons/ProjectileAuthoringFields.h"
#include "game/weapons/Rocket.h"

namespace game {

// Copies the authored explosion settings into a Rocket on the baked entity. Damage and radius fall
// back to 0, effect size and delay to 1. The HasProcessed flags are not authored and stay 0, so a
// rocket starts out unexploded.
void RocketAuthoring::Baker::Bake(bm::Baker& baker) {
    using ProjectileAuthoringFields::Number;
    Rocket rocket;
    rocket.HitVFXPrefab = baker.GetEntity("HitVFXPrefab", bm::TransformUsage::Dynamic);
    rocket.DirectHitDamage = Number(baker, "DirectHitDamage", 0.0f);
    rocket.MaxRadiusDamage = Number(baker, "MaxRadiusDamage", 0.0f);
    rocket.DamageRadius = Number(baker, "DamageRadius", 0.0f, 0.0f);
    rocket.ExplosionSize = Number(baker, "ExplosionSize", 1.0f);
    rocket.ExplosionDelay = Number(baker, "ExplosionDelay", 1.0f);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), rocket);
}

}  // namespace game
