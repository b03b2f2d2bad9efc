// The components that make an entity a ghost and describe it to game code: the replication
// record, the owner, the locally owned marker, the simulate tag, the template an instance came
// from, the cleanup record that lets a destroyed ghost's despawn be sent, and the client's
// prediction bookkeeping.
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/math/Math.h"
#include "engine/net/NetworkTick.h"

#include <cstdint>

namespace bm {

// The replication record. Server: added when the ghost spawns. Client: on every spawned ghost.
struct GhostInstance {
    int32_t ghostId = 0;
    int32_t ghostType = -1;  // the template's index in the ghost collection
    uint32_t spawnTick = 0;  // raw NetworkTick value
};
BM_COMPONENT(GhostInstance, BM_FIELD(ghostId, ::bm::DontReplicate()), BM_FIELD(ghostType, ::bm::DontReplicate()),
             BM_FIELD(spawnTick, ::bm::DontReplicate()));

// The network id of the connection that owns the ghost (0: nobody). Set by server code before the
// ghost spawns; fixed from then on.
struct GhostOwner {
    int32_t NetworkId = 0;
};
BM_COMPONENT(GhostOwner, BM_FIELD(NetworkId, ::bm::DontReplicate()));

// Where a connection's player stands, on the server's connection entity, written by game code:
// what the connection's snapshots judge interest and priority from. Without it, the place of
// the connection's command target is used.
struct GhostConnectionPosition {
    float3 Position{};
};
BM_COMPONENT(GhostConnectionPosition, BM_FIELD(Position, ::bm::DontReplicate()));

// The locally owned marker. Server: on every ghost with an owner, bots' included. Client: only on
// the ghosts this client owns.
struct GhostOwnerIsLocal {};
BM_COMPONENT(GhostOwnerIsLocal);

// Enabled on a ghost while it is to be simulated. Client: during prediction only on the predicted
// ghosts that the tick being simulated is newer than their last snapshot; never on interpolated
// ghosts. Server: always enabled.
struct Simulate {};
BM_ENABLEABLE_COMPONENT(Simulate);

// On a registered ghost template and every instance of it: which template it is. An entity with
// it and without GhostInstance is a ghost waiting to spawn (server) or a predicted spawn (client).
struct GhostType {
    int32_t TemplateIndex = -1;
};
BM_COMPONENT(GhostType, BM_FIELD(TemplateIndex, ::bm::DontReplicate()));

// Server: outlives a destroyed ghost until its despawn has been queued for every connection.
struct GhostCleanup {
    int32_t ghostId = 0;
};
BM_CLEANUP_COMPONENT(GhostCleanup, BM_FIELD(ghostId, ::bm::DontReplicate()));

// Client: on ghosts this client predicts. AppliedTick is the snapshot tick its replicated fields
// were last rolled back to; PredictedTick the tick its state stands at (the simulate tag is
// enabled only for ticks newer than it).
struct PredictedGhost {
    NetworkTick AppliedTick;
    NetworkTick PredictedTick;
};
BM_COMPONENT(PredictedGhost, BM_FIELD(AppliedTick, ::bm::DontReplicate()), BM_FIELD(PredictedTick, ::bm::DontReplicate()));

// Client: a ghost instantiated by the client's own prediction, waiting for the server's copy.
// SpawnTick is the predicted tick it was first seen in.
struct PredictedGhostSpawn {
    NetworkTick SpawnTick;
};
BM_COMPONENT(PredictedGhostSpawn, BM_FIELD(SpawnTick, ::bm::DontReplicate()));

// Client singleton: the tick the predicted simulation re-runs from this frame (invalid: none).
// The predicted group's rate manager reads it.
struct PredictionRollback {
    NetworkTick FromTick;
};
BM_COMPONENT(PredictionRollback, BM_FIELD(FromTick, ::bm::DontReplicate()));

}  // namespace bm
