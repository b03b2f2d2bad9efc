// The group of the systems that keep transforms current: child lists, then world matrices.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/SimulationSystemGroup.h"

namespace bm {

// Near the end of simulation, before the end-simulation command buffer.
class TransformSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>().OrderLast().UpdateBefore<EndSimulationEntityCommandBufferSystem>().RunsIn(kWorldRoles);
    }
};

}  // namespace bm
