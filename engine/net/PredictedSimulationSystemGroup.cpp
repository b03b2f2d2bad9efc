// Placement of the predicted simulation and its per-tick rate manager.
#include "engine/net/PredictedSimulationSystemGroup.h"

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/PredictedTickRateManager.h"

#include <memory>

namespace bm {

void PredictedSimulationSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>()
        .UpdateAfter<NetworkReceiveSystemGroup>()
        .RunsIn(kNetWorlds);
}

void PredictedSimulationSystemGroup::OnCreate() { SetRateManager(std::make_unique<PredictedTickRateManager>()); }

}  // namespace bm
