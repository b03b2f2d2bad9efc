// Placement of the command compare group.
#include "engine/net/CommandCompareSystemGroup.h"

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/World.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace bm {

void CommandCompareSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<PredictedSimulationSystemGroup>().RunsIn(kNetWorlds);
}

void CommandCompareSystemGroup::OnCreate() {
    ComponentSystemGroup::OnCreate();
    // The unique ticks tell a predicting client which ticks it must simulate again. A server
    // simulates each tick once and never rolls back: nothing there reads them.
    if (HasAny(GetWorld().Flags(), WorldFlags::Server)) Enabled = false;
}

}  // namespace bm
