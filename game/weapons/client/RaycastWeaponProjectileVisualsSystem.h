// Client: turns the shots of raycast weapons into shot-visual entities, one per projectile, at
// the muzzle and facing the shot's end. Precise weapons show the server's recorded results newer
// than the last shown tick; bandwidth-efficient ones re-run each new shot locally from the
// replicated counters and show every one of them.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/WeaponVisualsUpdateGroup.h"
#include "game/weapons/client/FinalizeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/InitializeWeaponLastVisualTotalProjectilesCountSystem.h"

namespace game {

class RaycastWeaponProjectileVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponVisualsUpdateGroup>()
            .UpdateAfter<InitializeWeaponLastVisualTotalProjectilesCountSystem>()
            .UpdateBefore<FinalizeWeaponLastVisualTotalProjectilesCountSystem>()
            .RunsIn(bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery weapons_;
};

}  // namespace game
