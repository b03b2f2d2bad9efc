// The server side of ghost replication over plain data: ghosts with their replication record
// (ghost id, spawn tick), owner and per-tick snapshot history; per connection the ticks each
// ghost was sent in and the ticks the client acknowledged; and the snapshot builder, which picks
// ghosts by priority (distance and age) under a byte budget so that a snapshot fits one datagram.
// World systems feed it each tick; it knows entities only through the records it is handed.
#pragma once

#include "engine/math/Math.h"
#include "engine/net/GhostSnapshotFormat.h"
#include "engine/net/GhostSerializerState.h"
#include "engine/net/NetworkTick.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace bm {

// One ghost's components for a capture: per layout entry the component (or the first element of
// the buffer), per buffer entry its element count, per replicated enabled bit its value.
struct GhostCaptureView {
    std::span<const void* const> Components;
    std::span<const uint32_t> BufferLengths;
    std::span<const uint8_t> Enabled;
};

class GhostSnapshotServer {
public:
    // Return false to keep the ghost out of this connection's snapshots.
    using RelevancyHook = std::function<bool(int32_t networkId, int32_t ghostId)>;

    explicit GhostSnapshotServer(const GhostCollection& collection);

    // The owner network id is fixed for the ghost's life (0: no owner).
    GhostReference Spawn(int templateIndex, int32_t ownerNetworkId, NetworkTick spawnTick);
    void Despawn(int32_t ghostId);
    bool IsAlive(int32_t ghostId) const;
    int32_t OwnerOf(int32_t ghostId) const;
    void SetPosition(int32_t ghostId, float3 position);
    // Records the ghost's data for tick (call once per ghost per snapshot tick).
    void Capture(int32_t ghostId, NetworkTick tick, const GhostCaptureView& view, const GhostSerializerState& state);

    void AddConnection(int32_t networkId);
    void RemoveConnection(int32_t networkId);
    // The client's newest received snapshot tick and a mask of the ones before it (bit i: tick - i).
    void Acknowledge(int32_t networkId, NetworkTick newest, uint64_t receivedMask);
    void SetRelevancy(RelevancyHook hook) { relevancy_ = std::move(hook); }

    struct BuildStats {
        int ghostsWritten = 0;
        int ghostsLeftOut = 0;
        int despawnsWritten = 0;
    };
    // Writes the connection's snapshot for tick (whose data every live ghost has captured) into
    // writer, within maxBytes. False when the connection is unknown or nothing could be written.
    bool BuildSnapshot(int32_t networkId, NetworkTick tick, float3 viewer, size_t maxBytes, DataStreamWriter& writer,
                       BuildStats* stats = nullptr);

    // Prediction of integer members against three baselines; off, every baseline is the newest acked.
    void SetUsePredictedBaseline(bool use) { usePredicted_ = use; }

private:
    struct HistorySlot {
        NetworkTick tick;
        std::vector<uint8_t> blob;
    };
    struct Ghost {
        bool alive = false;
        int templateIndex = 0;
        int32_t owner = 0;
        uint32_t spawnTick = 0;
        float3 position{};
        std::vector<HistorySlot> history;  // ring by tick index
    };
    struct ConnectionGhost {
        NetworkTick sentTicks[8];  // newest first
        NetworkTick lastSent;
        bool everSent = false;
    };
    struct Despawned {
        int32_t ghostId = 0;
        NetworkTick firstSent;  // the despawn is done once a snapshot at or after it is acked
        NetworkTick lastSent;
    };
    struct Connection {
        int32_t networkId = 0;
        NetworkTick newestAck;
        uint64_t ackMask = 0;
        std::vector<ConnectionGhost> ghosts;  // by ghost id - 1
        std::vector<Despawned> despawns;
    };

    const HistorySlot* Find(const Ghost& g, NetworkTick tick) const;
    bool IsAcked(const Connection& c, NetworkTick tick) const;
    Connection* FindConnection(int32_t networkId);

    const GhostCollection& collection_;
    std::vector<Ghost> ghosts_;
    std::vector<Connection> connections_;
    std::vector<int32_t> despawnedThisTick_;
    RelevancyHook relevancy_;
    bool usePredicted_ = true;
    struct Candidate {
        int32_t ghostId;
        float priority;
    };
    // Writes the chosen ghosts (in id order) while they fit; returns how many went in.
    size_t WriteGhosts(Connection& c, NetworkTick tick, std::span<const Candidate> chosen, size_t budgetBits,
                       DataStreamWriter& writer, std::vector<uint8_t>& predicted) const;

    GhostSendFilters filters_;  // per template: [interpolating, owner]
    std::vector<std::vector<uint8_t>> zeroBlobs_;
};

}  // namespace bm
