// The predicted projectile step of every tick: projectile motion first, then the bullet, grenade
// and rocket kinds. The server's character-death step runs after it.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/PredictedFixedStepSimulationSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "game/weapons/WeaponPredictionUpdateGroup.h"

namespace game {

class ProjectilePredictionUpdateGroup : public bm::ComponentSystemGroup {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::PredictedSimulationSystemGroup>()
            .UpdateAfter<bm::PredictedFixedStepSimulationSystemGroup>()
            .UpdateAfter<WeaponPredictionUpdateGroup>()
            .RunsIn(bm::WorldFlags::Server | bm::WorldFlags::Client);
    }
};

}  // namespace game
