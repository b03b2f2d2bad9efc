// The server group, first in each predicted tick, that stores arriving commands and hands out
// the input of the tick being simulated.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"

namespace bm {

class CommandReceiveSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<PredictedSimulationSystemGroup>().OrderFirst().RunsIn(WorldFlags::Server);
    }
};

}  // namespace bm
