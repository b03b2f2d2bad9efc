// The first netcode group of a frame's simulation: the network stream's receive step and what
// reads its results. The netcode groups run, in frame order: network receive -> input gathering
// -> command send -> predicted simulation -> command compare -> RPC send -> network send.
#pragma once

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

class NetworkReceiveSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>().UpdateAfter<BeginSimulationEntityCommandBufferSystem>().RunsIn(kNetWorlds);
    }
};

}  // namespace bm
