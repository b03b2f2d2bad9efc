// Baking of PrefabProjectileWeaponAuthoring into PrefabWeapon.
#include "game/weapons/PrefabProjectileWeaponAuthoring.h"

#include "engine/content/Baker.h"

namespace game {

// Resolves the authored projectile prefab to an entity and stores it in PrefabWeapon on the
// weapon, where the spawning job looks up the template.
void PrefabProjectileWeaponAuthoring::Baker::Bake(bm::Baker& baker) {
    const bm::Entity projectile = baker.GetEntity("ProjectilePrefab", bm::TransformUsage::Dynamic);
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), PrefabWeapon{projectile});
}

}  // namespace game
