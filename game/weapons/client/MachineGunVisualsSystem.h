// Client: spins a machine gun's barrel at full speed in every frame the weapon fired and lets it
// slow down at a constant rate otherwise.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/client/FinalizeWeaponLastShotVisualsSystem.h"
#include "game/weapons/client/InitializeWeaponLastShotVisualsSystem.h"
#include "game/weapons/WeaponVisualsUpdateGroup.h"

namespace game {

class MachineGunVisualsSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponVisualsUpdateGroup>()
            .UpdateAfter<InitializeWeaponLastShotVisualsSystem>()
            .UpdateBefore<FinalizeWeaponLastShotVisualsSystem>()
            .RunsIn(bm::WorldFlags::Client);
    }
    void OnUpdate() override;
};

}  // namespace game
