// Placement of the input gathering group.
#include "engine/net/InputGatheringSystemGroup.h"

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/NetworkReceiveSystemGroup.h"

namespace bm {

void InputGatheringSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<NetworkReceiveSystemGroup>().RunsIn(kClientWorlds);
}

}  // namespace bm
