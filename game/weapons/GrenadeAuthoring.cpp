// Baking of GrenadeAuthoring.
#include "game/weapons/GrenadeAuthoring.h"

#include "game/weapons/Grenade.h"
#include "game/weapons/ProjectileAuthoringFields.h"

namespace game {

// Copies a grenade's authored numbers and effect prefab into a Grenade component on the baked
// entity; HasProcessedHitSimulation is left at the component's own default.
void GrenadeAuthoring::Baker::Bake(bm::Baker& baker) {
    using ProjectileAuthoringFields::Number;
    Grenade grenade;
    grenade.HitVFXPrefab = baker.GetEntity("HitVFXPrefab", bm::TransformUsage::Dynamic);
    grenade.DirectHitDamage = Number(baker, "DirectHitDamage", 0.0f);
    grenade.MaxRadiusDamage = Number(baker, "MaxRadiusDamage", 0.0f);
    // The last argument is a lower bound: an authored radius of -2 is reported at its field and
    // baked as 0. The other numbers here only have to be finite.
    grenade.DamageRadius = Number(baker, "DamageRadius", 0.0f, 0.0f);
    grenade.ExplosionSize = Number(baker, "ExplosionSize", 1.0f);
    grenade.ExplosionDelay = Number(baker, "ExplosionDelay", 6.0f);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), grenade);
}

}  // namespace game
