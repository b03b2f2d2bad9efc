// The server's snapshot sending settings singleton: how many bits a second each connection's
// downstream may take, and which ghosts interest a connection by distance. Without it a snapshot
// takes as much of one datagram as it needs and every ghost is of interest.
#pragma once

#include "engine/ecs/TypeRegistry.h"

#include <cstdint>

namespace bm {

struct GhostSendSettings {
    // Downstream budget of one connection, everything its link carries included (RPCs, the
    // clock, the transport's headers and acknowledgements): snapshots get what those leave; 0: one
    // datagram per snapshot. Unspent budget carries over up to one datagram, so a quiet
    // connection can take a burst of spawns.
    uint32_t TargetBitsPerSecond = 0;
    // Ghosts farther than this from what a connection controls are not sent to it (its own
    // always are); 0: no limit.
    float RelevancyRadius = 0.0f;
    // How fast a ghost's priority share falls with distance: 1 / (1 + distance * scale).
    float PriorityDistanceScale = 0.05f;
};
BM_COMPONENT(GhostSendSettings, BM_FIELD(TargetBitsPerSecond, ::bm::DontReplicate()),
             BM_FIELD(RelevancyRadius, ::bm::DontReplicate()), BM_FIELD(PriorityDistanceScale, ::bm::DontReplicate()));

// What each snapshot costs on the wire besides its own bytes: the transport's datagram header
// and its unsequenced command header.
inline constexpr uint32_t kSnapshotTransportOverheadBytes = 12;

// The bytes one snapshot may add to a connection's budget at the given snapshot rate on a link
// that carries nothing else (the ghost send system pays for what else its links carry as it goes).
inline double SnapshotBudgetShare(uint32_t targetBitsPerSecond, int snapshotsPerSecond) {
    const double perSnapshot = static_cast<double>(targetBitsPerSecond) / 8.0 / (snapshotsPerSecond > 0 ? snapshotsPerSecond : 60);
    return perSnapshot > kSnapshotTransportOverheadBytes ? perSnapshot - kSnapshotTransportOverheadBytes : 0.0;
}

}  // namespace bm
