// Client: a weapon seen for the first time counts its past projectiles as
// presented. First in the weapon visuals group.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/WeaponVisualsUpdateGroup.h"

namespace game {

class InitializeWeaponLastVisualTotalProjectilesCountSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponVisualsUpdateGroup>().OrderFirst().RunsIn(bm::WorldFlags::Client);
    }
    void OnUpdate() override;
};

}  // namespace game
