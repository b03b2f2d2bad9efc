// What a component serializer may ask of the platform about other entities: on the server the
// replication record of a referenced entity, on the client the entity spawned for a ghost.
#pragma once

#include "engine/ecs/Entity.h"

#include <cstdint>

namespace bm {

// The identity of a replicated entity on the wire. Ghost id 0 is no ghost; spawn tick 0 is no
// valid tick (the raw NetworkTick value).
struct GhostReference {
    int32_t GhostId = 0;
    uint32_t SpawnTick = 0;

    friend constexpr bool operator==(GhostReference, GhostReference) = default;
};

class GhostEntityMap {
public:
    virtual ~GhostEntityMap() = default;
    // Server: the replication record of entity, or false when it is not a ghost (or Null).
    virtual bool TryGetGhost(Entity entity, GhostReference& out) const = 0;
    // Client: the local entity spawned for the ghost, Null when none is spawned with that tick.
    virtual Entity FindSpawnedGhost(GhostReference ghost) const = 0;
};

struct GhostSerializerState {
    // May be null: every reference then goes out as (0, 0) and comes back as Null.
    const GhostEntityMap* GhostMap = nullptr;
};

}  // namespace bm
