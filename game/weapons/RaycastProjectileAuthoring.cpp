// Baking of RaycastProjectileAuthoring into RaycastProjectile and an empty trajectory.
#include "game/weapons/RaycastProjectileAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/content/ContentFields.h"
#include "game/weapons/RaycastVisualProjectile.h"

namespace game {

// Reads the ray's damage and range, falling back to 1 and 1000, and puts them on the baked entity.
void RaycastProjectileAuthoring::Baker::Bake(bm::Baker& baker) {
    RaycastProjectile projectile;
    projectile.Damage = baker.Fields().Float("Damage", kDefaultDamage);
    projectile.Range = baker.Fields().Float("Range", kDefaultRange);
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, projectile);
    // Left at its defaults because start, end and normal belong to a single shot and are not
    // authored.
    baker.AddComponent(entity, RaycastVisualProjectile{});
}

}  // namespace game
