// Placement of the command send group.
#include "engine/net/CommandSendSystemGroup.h"

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/InputGatheringSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace bm {

// Puts the sending of commands in client worlds between input gathering and the predicted
// simulation, so input gathered this frame is there to send.
void CommandSendSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>()
        .UpdateAfter<InputGatheringSystemGroup>()
        .UpdateBefore<PredictedSimulationSystemGroup>()
        .RunsIn(kClientWorlds);
}

}  // namespace bm
