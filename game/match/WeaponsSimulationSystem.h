// The predicted weapon step of every tick, in server and client worlds: the character learns its
// weapon's reload state, every simulated weapon fires, and in the first full prediction of a tick
// the raycast shots are resolved (hits, damage and kill credit once per tick and world).
#pragma once

#include "engine/ecs/SystemBase.h"
#include "game/match/RaycastWeaponSimulationJob.h"
#include "game/weapons/WeaponPredictionUpdateGroup.h"

namespace game {

class WeaponsSimulationSystem : public bm::SystemBase {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<WeaponPredictionUpdateGroup>().OrderFirst().RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    bm::EntityQuery characters_;
    bm::EntityQuery weapons_;
    bm::EntityQuery raycastWeapons_;
    RaycastWeaponSimulationJob raycast_;
};

}  // namespace game
