// The predicted weapon step of every tick, on the server and for the weapons a client predicts:
// firing first, then the raycast hits and projectile spawns it schedules. Runs after the
// player's variable-step control, which hands the command to the weapons.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace game {

class WeaponPredictionUpdateGroup : public bm::ComponentSystemGroup {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>()
            .UpdateAfter<bm::PredictedFixedStepSimulationSystemGroup>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
};

}  // namespace game
