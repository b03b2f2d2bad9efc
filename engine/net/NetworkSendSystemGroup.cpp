// Placement of the network send group.
#include "engine/net/NetworkSendSystemGroup.h"

#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/RpcCommandRequestSystemGroup.h"

namespace bm {

// Places the send group after the RPC request group, so that what it queues can leave the same
// frame, and before the end-of-simulation command buffer system.
void NetworkSendSystemGroup::Declare(SystemDeclaration& d) {
    d.InGroup<SimulationSystemGroup>()
        .UpdateAfter<RpcCommandRequestSystemGroup>()
        .UpdateBefore<EndSimulationEntityCommandBufferSystem>()
        .RunsIn(kNetWorlds);
}

}  // namespace bm
