// Client, first in each pass of the predicted simulation: enables the simulate tag on exactly
// the predicted ghosts whose state stands before the tick being simulated, so that a rollback
// re-simulates each ghost only from its own last snapshot.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace bm {

class PredictedGhostSimulateSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().OrderFirst().RunsIn(kClientWorlds);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery predicted_;
};

}  // namespace bm
