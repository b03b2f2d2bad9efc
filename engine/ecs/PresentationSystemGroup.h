// The last of the three top-level groups a world updates; only in local and client worlds.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"

namespace bm {

class PresentationSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d) { d.NoGroup().RunsIn(WorldFlags::Local | WorldFlags::Client); }
};

}  // namespace bm
