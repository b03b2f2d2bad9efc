// Registration of the presented-shot bookkeeping, barrel spin, raycast shot visuals and projectile
// visual matrices.
#include "game/weapons/client/WeaponVisualsRegistration.h"

#include "game/weapons/client/FinalizeWeaponLastShotVisualsSystem.h"
#include "game/weapons/client/FinalizeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/InitializeWeaponLastShotVisualsSystem.h"
#include "game/weapons/client/InitializeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/MachineGunVisualsSystem.h"
#include "game/weapons/client/PrefabProjectileVisualsSystem.h"
#include "game/weapons/client/ProjectileShotVisualsSystem.h"
#include "game/weapons/client/RaycastWeaponProjectileVisualsSystem.h"
#include "game/weapons/ProjectileVisualsUpdateGroup.h"
#include "game/weapons/WeaponVisualsUpdateGroup.h"

namespace game {

// Puts the client's weapon visual classes into the caller's registry through one chain of Add
// calls: two update groups, then the systems that prepare, show and close off newly fired shots.
// The Initialize and Finalize systems belong on either side of the systems that show shots. The
// first decide what counts as already shown for a weapon, the last record what has now been shown,
// so registering one without the other breaks that bookkeeping.
void RegisterWeaponVisualSystems(bm::SystemRegistry& registry) {
    registry.Add<WeaponVisualsUpdateGroup>()
        .Add<ProjectileVisualsUpdateGroup>()
        .Add<InitializeWeaponLastShotVisualsSystem>()
        .Add<InitializeWeaponLastVisualTotalProjectilesCountSystem>()
        .Add<MachineGunVisualsSystem>()
        .Add<RaycastWeaponProjectileVisualsSystem>()
        .Add<FinalizeWeaponLastShotVisualsSystem>()
        .Add<FinalizeWeaponLastVisualTotalProjectilesCountSystem>()
        .Add<ProjectileShotVisualsSystem>()
        .Add<PrefabProjectileVisualsSystem>();
}

}  // namespace game
