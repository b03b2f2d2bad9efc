// The group that queues outgoing RPCs, after the command compare.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

class RpcCommandRequestSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

}  // namespace bm
