// Client projectile presentation before the transforms: laser, projectile-shot and rocket visuals.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace game {

class ProjectileVisualsUpdateGroup : public bm::ComponentSystemGroup {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>()
            .UpdateAfter<bm::PredictedSimulationSystemGroup>()
            .UpdateBefore<bm::TransformSystemGroup>()
            .RunsIn(bm::WorldFlags::Client);
    }
};

}  // namespace game
