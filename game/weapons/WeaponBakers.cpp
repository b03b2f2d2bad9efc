// The weapon module's bakers, listed explicitly.
#include "game/weapons/WeaponBakers.h"

#include "engine/content/BakerRegistry.h"
#include "game/weapons/BaseWeaponAuthoring.h"
#include "game/weapons/PrefabProjectileWeaponAuthoring.h"
#include "game/weapons/RaycastProjectileAuthoring.h"
#include "game/weapons/RaycastProjectileWeaponAuthoring.h"
#include "game/weapons/ShotVisualsAuthoring.h"

namespace game {

// Fills the given registry with one entry per authoring type, pairing the type's kTypeName with
// its static Bake function. Names are read from the authoring types, so a changed kTypeName needs
// no edit here, while a new weapon baker must be added by hand together with its include. The two
// shot visuals types hold Bake themselves; the other four keep it in a nested Baker.
void RegisterWeaponBakers(bm::BakerRegistry& registry) {
    registry.Register(BaseWeaponAuthoring::kTypeName, &BaseWeaponAuthoring::Baker::Bake);
    registry.Register(PrefabProjectileWeaponAuthoring::kTypeName, &PrefabProjectileWeaponAuthoring::Baker::Bake);
    registry.Register(RaycastProjectileWeaponAuthoring::kTypeName, &RaycastProjectileWeaponAuthoring::Baker::Bake);
    registry.Register(RaycastProjectileAuthoring::kTypeName, &RaycastProjectileAuthoring::Baker::Bake);
    registry.Register(BulletShotVisualsAuthoring::kTypeName, &BulletShotVisualsAuthoring::Bake);
    registry.Register(LazerShotVisualsAuthoring::kTypeName, &LazerShotVisualsAuthoring::Bake);
}

}  // namespace game
