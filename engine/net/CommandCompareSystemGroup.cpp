// Placement of the command compare group.
#include "engine/net/CommandCompareSystemGroup.h"

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace bm {

void CommandCompareSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<PredictedSimulationSystemGroup>().RunsIn(kNetWorlds);
}

}  // namespace bm
