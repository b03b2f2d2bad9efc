// Spawns the projectiles of the tick's projectile events once firing has filled them: last in the
// weapon prediction step, in the first full prediction of a tick only (a re-prediction replays
// the shots but never spawns them again).
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/weapons/WeaponPredictionUpdateGroup.h"

namespace game {

class PrefabWeaponSimulationSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponPredictionUpdateGroup>().OrderLast().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;
};

}  // namespace game
