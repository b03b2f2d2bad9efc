// Placement of the RPC send group.
#include "engine/net/RpcCommandRequestSystemGroup.h"

#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/CommandCompareSystemGroup.h"

namespace bm {

void RpcCommandRequestSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>().UpdateAfter<CommandCompareSystemGroup>().RunsIn(kNetWorlds);
}

}  // namespace bm
