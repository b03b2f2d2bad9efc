// The second of the three top-level groups a world updates: the simulation.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"

namespace bm {

class SimulationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) { d.NoGroup().RunsIn(kWorldRoles); }
};

}  // namespace bm
