// The network id of the connection that owns a replicated entity (bots' fake connections
// included). Stands here until the replication layer provides its own owner component.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct GhostOwner {
    int32_t NetworkId = 0;
};
BM_COMPONENT(GhostOwner, BM_FIELD(NetworkId));

}  // namespace game
