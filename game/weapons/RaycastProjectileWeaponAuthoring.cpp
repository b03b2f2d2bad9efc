// Baking of RaycastProjectileWeaponAuthoring into RaycastWeapon and its shot-result buffer.
#include "game/weapons/RaycastProjectileWeaponAuthoring.h"

#include "engine/content/Baker.h"
#include "engine/content/ContentFields.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"

namespace game {

// Builds the weapon component from its visual template and sync mode, with Precise as the
// fallback; the result buffer is added in either mode.
void RaycastProjectileWeaponAuthoring::Baker::Bake(bm::Baker& baker) {
    RaycastWeapon weapon;
    // The names follow the enum's values, Precise 0 and BandwidthEfficient 1, so keep both lists
    // in step.
    weapon.VisualsSyncMode = baker.Fields().Enum("VisualsSyncMode", RaycastWeaponVisualsSyncMode::Precise,
                                                 {"Precise", "BandwidthEfficient"});
    weapon.ProjectilePrefab = baker.GetEntity("ProjectilePrefab", bm::TransformUsage::Dynamic);
    const bm::Entity entity = baker.GetEntity(bm::TransformUsage::Dynamic);
    baker.AddComponent(entity, weapon);
    baker.AddBuffer<RaycastWeaponVisualProjectileEvent>(entity);
}

}  // namespace game
