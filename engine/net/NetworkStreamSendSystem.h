// The send step of a world's network stream, last in the frame's simulation.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/NetworkSendSystemGroup.h"
#include "engine/net/NetworkWorlds.h"

namespace bm {

// Last in the frame's simulation: queued RPCs and the server clock go out, then the wire is flushed.
class NetworkStreamSendSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<NetworkSendSystemGroup>().RunsIn(kNetWorlds); }
    void OnUpdate() override;
};

}  // namespace bm
