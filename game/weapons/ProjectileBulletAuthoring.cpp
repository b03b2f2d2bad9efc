// Baking of ProjectileBulletAuthoring.
#include "game/weapons/ProjectileBulletAuthoring.h"

#include "game/weapons/ProjectileAuthoringFields.h"
#include "game/weapons/ProjectileBullet.h"

namespace game {

// Bakes a bullet's damage and spark settings into ProjectileBullet; both processed flags stay 0,
// so a spawned bullet starts with its hit still to be handled.
void ProjectileBulletAuthoring::Baker::Bake(bm::Baker& baker) {
    using ProjectileAuthoringFields::Number;
    ProjectileBullet bullet;
    bullet.Damage = Number(baker, "Damage", 0.0f);
    bullet.HitSparksSize = Number(baker, "HitSparksSize", 1.0f);
    bullet.HitSparksSpeed = Number(baker, "HitSparksSpeed", 1.0f);
    bullet.HitSparksLifetime = Number(baker, "HitSparksLifetime", 1.0f);
    bullet.HitSparksColor = bm::float3(1.0f, 0.0f, 0.0f);
    const std::vector<float> color = baker.Fields().FloatList("HitSparksColor");
    // Fewer than three values keep the red default, and extra ones are ignored: 0, 1, 0, 0.5 gives
    // green.
    if (color.size() >= 3) bullet.HitSparksColor = bm::float3(color[0], color[1], color[2]);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), bullet);
}

}  // namespace game
