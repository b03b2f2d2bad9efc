// The last netcode group of a frame's simulation: RPCs, the server clock and the wire flush.
#pragma once

#include "engine/ecs/ComponentSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

class NetworkSendSystemGroup : public ComponentSystemGroup {
public:
    static void Declare(SystemDeclaration& d);
};

}  // namespace bm
