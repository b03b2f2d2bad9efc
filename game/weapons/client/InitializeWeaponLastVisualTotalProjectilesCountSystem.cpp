// First sighting of a weapon's projectile counter.
#include "game/weapons/client/InitializeWeaponLastVisualTotalProjectilesCountSystem.h"

#include "game/weapons/BaseWeapon.h"

namespace game {

// A one-time copy guarded by a flag on the weapon: one first met at 12 projectiles starts with 12
// presented, so the difference is 0 instead of 12. Later runs return early.
void InitializeWeaponLastVisualTotalProjectilesCountSystem::OnUpdate() {
    Query<BaseWeapon>()
        .Schedule([](BaseWeapon& weapon) {
            if (weapon.LastVisualTotalProjectilesCountInitialized != 0) return;
            weapon.LastVisualTotalProjectilesCountInitialized = 1;
            weapon.LastVisualTotalProjectilesCount = weapon.TotalProjectilesCount;
        })
        .Complete();
}

}  // namespace game
