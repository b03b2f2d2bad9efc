// End of frame for the projectile counters.
#include "game/weapons/client/FinalizeWeaponLastVisualTotalProjectilesCountSystem.h"

#include "game/weapons/BaseWeapon.h"

namespace game {

void FinalizeWeaponLastVisualTotalProjectilesCountSystem::OnUpdate() {
    Query<BaseWeapon>()
        .Schedule([](BaseWeapon& weapon) { weapon.LastVisualTotalProjectilesCount = weapon.TotalProjectilesCount; })
        .Complete();
}

}  // namespace game
