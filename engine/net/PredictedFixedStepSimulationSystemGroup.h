// The fixed-step part of the predicted simulation, a ratio of passes per predicted tick.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace bm {

// Runs PredictedFixedStepSimulationTickRatio times per predicted tick.
class PredictedFixedStepSimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().RunsIn(kNetWorlds);
    }
    void OnCreate() override;
};

}  // namespace bm
