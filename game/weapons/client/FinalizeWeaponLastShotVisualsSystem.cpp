// End of frame for the shot counters.
#include "game/weapons/client/FinalizeWeaponLastShotVisualsSystem.h"

#include "game/weapons/BaseWeapon.h"

namespace game {

void FinalizeWeaponLastShotVisualsSystem::OnUpdate() {
    Query<BaseWeapon>().Schedule([](BaseWeapon& weapon) { weapon.LastVisualTotalShotsCount = weapon.TotalShotsCount; }).Complete();
}

}  // namespace game
