// The first of the three top-level groups a world updates.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"

namespace bm {

class InitializationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) { d.NoGroup().RunsIn(kWorldRoles); }
};

}  // namespace bm
