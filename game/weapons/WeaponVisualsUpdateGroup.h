// Client weapon presentation before the transforms: shot-visual bookkeeping first and last, shot
// visuals, recoil and barrels between.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/TransformSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace game {

class WeaponVisualsUpdateGroup : public bm::ComponentSystemGroup {
public:
    static void Declare(bm::SystemDeclaration& d) {
        d.InGroup<bm::SimulationSystemGroup>()
            .UpdateAfter<bm::PredictedSimulationSystemGroup>()
            .UpdateBefore<bm::TransformSystemGroup>()
            .RunsIn(bm::WorldFlags::Client);
    }
};

}  // namespace game
