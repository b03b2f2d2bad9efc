// First sighting of a weapon's shot counter.
#include "game/weapons/client/InitializeWeaponLastShotVisualsSystem.h"

#include "game/weapons/BaseWeapon.h"

namespace game {

// The first run for a weapon copies its running total into the presented counter, so one met at 40
// shots starts with 0 new ones. The flag makes later runs leave it alone.
void InitializeWeaponLastShotVisualsSystem::OnUpdate() {
    Query<BaseWeapon>()
        .Schedule([](BaseWeapon& weapon) {
            if (weapon.LastVisualTotalShotsCountInitialized != 0) return;
            weapon.LastVisualTotalShotsCountInitialized = 1;
            weapon.LastVisualTotalShotsCount = weapon.TotalShotsCount;
        })
        .Complete();
}

}  // namespace game
