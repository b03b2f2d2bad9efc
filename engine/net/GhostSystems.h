// Registration of the netcode's replication systems: the serializer-collection and
// default-variant groups, ghost send (server), ghost receive and per-tick simulate tags
// (clients), and the lag-compensation history (server). RegisterNetSystems includes them.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace bm {

void RegisterGhostSystems(SystemRegistry& registry);

}  // namespace bm
