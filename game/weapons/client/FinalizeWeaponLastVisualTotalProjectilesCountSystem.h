// Client: the projectiles this frame showed become the presented ones. Last
// in the weapon visuals group.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/WeaponVisualsUpdateGroup.h"

namespace game {

class FinalizeWeaponLastVisualTotalProjectilesCountSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponVisualsUpdateGroup>().OrderLast().RunsIn(bm::WorldFlags::Client);
    }
    void OnUpdate() override;
};

}  // namespace game
