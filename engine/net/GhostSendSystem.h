// Server: turns entities into ghosts and sends them. Each frame it spawns instances of ghost
// templates (replication record, cleanup record, locally owned marker, simulate tag), queues the
// despawn of destroyed ghosts, follows the in-game connections that have a transport (fake
// connections never get snapshots) and their acknowledgements; on each network tick it captures
// every ghost and builds one snapshot per connection, both as jobs on the worker pool (or the
// builds after the frame, in the background: NetworkSettings::backgroundSnapshots), each within
// one datagram and within what the connection's bit rate leaves after all else its link carried.
// When snapshots are rarer than ticks, each connection takes its turn on its own tick of the
// interval (by network id), so that every tick carries a share of the connections.
#pragma once

#include "engine/ecs/BackgroundJob.h"
#include "engine/ecs/EndSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/SystemBase.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkStreamSendSystem.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/NetworkSendSystemGroup.h"

#include <array>
#include <memory>
#include <vector>

namespace bm {

class GhostCollectionStore;

class GhostSendSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkSendSystemGroup>().UpdateBefore<NetworkStreamSendSystem>().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;
    void OnStopRunning() override;
    void OnDestroy() override;

    // Return false to keep a ghost out of a connection's snapshots. Called from worker threads,
    // for several connections at once.
    void SetRelevancy(GhostSnapshotServer::RelevancyHook hook);
    // Null until the world has ghost templates. Snapshots still being built are finished first.
    GhostSnapshotServer* Server() {
        FinishSnapshots();
        return server_.get();
    }
    int SnapshotsSent() {
        FinishSnapshots();
        return snapshotsSent_;
    }
    // The snapshots this update started to build in the background may now take the cores the
    // frame leaves (until then only a wait for them builds them); the frame's last system calls it.
    void ReleaseSnapshots() { build_.Release(); }
    // Bytes of snapshots handed to the transport, over all connections.
    uint64_t SnapshotBytesSent() {
        FinishSnapshots();
        return snapshotBytesSent_;
    }

private:
    class RecordMap : public GhostEntityMap {
    public:
        explicit RecordMap(World& world) : world_(world) {}
        bool TryGetGhost(Entity entity, GhostReference& out) const override;
        Entity FindSpawnedGhost(GhostReference) const override { return Entity::Null; }

    private:
        World& world_;
    };

    // One in-game connection that gets snapshots, kept from update to update in network id order.
    struct Link {
        int32_t networkId = 0;
        Entity entity;
        NetworkStream::Connection* connection = nullptr;  // refreshed every update
        // Bytes its downstream budget holds for the next snapshots, and the transport's count of
        // bytes sent on its link when the budget was last paid (unset until the first snapshot).
        double budgetBytes = 0;
        uint64_t linkBytes = 0;
        bool budgetStarted = false;
        // Snapshot acknowledgements received since its last build; acksPending: the connection's
        // queue holds more, not read yet this update; malformedAcks: how many of them were not
        // acknowledgements, to be reported on the main thread.
        std::vector<GhostSnapshotServer::SnapshotAck> acks;
        bool acksPending = false;
        size_t malformedAcks = 0;
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
    };
    struct Followed {
        int32_t networkId;
        Entity entity;
        NetworkStream::Connection* connection;
    };

    bool EnsureServer(GhostCollectionStore& store);
    void SpawnNewGhosts(GhostCollectionStore& store, NetworkTick tick);
    void DespawnDestroyedGhosts();
    void FollowConnections(NetworkStream& stream);
    // Reads the connection's queued acknowledgements into acks (null: drops them) and empties the
    // queue; returns how many were malformed. Touches only that connection.
    static size_t DecodeAcks(NetworkStream::Connection& c, std::vector<GhostSnapshotServer::SnapshotAck>* acks);
    // The links whose snapshot is due this update: all of them on each network tick, or, when
    // snapshots are rarer than ticks, those whose turn came in the ticks since the last update.
    // The others read their queued acknowledgements here, to keep for their next snapshot.
    void ChooseDue(NetworkStream& stream, NetworkTick tick, const ClientServerTickRate& rate);
    void CaptureGhosts(GhostCollectionStore& store, NetworkTick tick);
    void SendSnapshots(NetworkStream& stream, NetworkTick tick, const ClientServerTickRate& rate);
    // After the build: what the transport took is counted, and a snapshot that needed a larger
    // writer is built again and sent in fragments.
    void SendBuilt(NetworkStream& stream, NetworkTick tick);
    // Waits for snapshots built in the background (see NetworkSettings::backgroundSnapshots),
    // hands the transport what it has not taken yet, and finishes them as SendBuilt does.
    void FinishSnapshots();
    // Reports the due links' malformed acknowledgements, which their jobs counted.
    void ReportMalformedAcks(NetworkStream& stream);
    // Counts what the transport took of sends_.
    void CountSent();
    // A snapshot of one ghost larger than a datagram: built again and sent in fragments.
    void SendLarge(NetworkStream& stream, NetworkStream::Connection& connection,
                   const GhostSnapshotServer::SnapshotJob& job, NetworkTick tick);

    std::unique_ptr<GhostSnapshotServer> server_;
    int serverTemplates_ = 0;
    bool spawnedAny_ = false;
    GhostSnapshotServer::RelevancyHook relevancy_;
    std::unique_ptr<RecordMap> map_;
    EntityQuery toSpawn_, destroyed_, ghosts_, inGame_;
    int snapshotsSent_ = 0;
    uint64_t snapshotBytesSent_ = 0;
    std::vector<std::unique_ptr<Link>> links_;  // by network id
    NetworkTick lastTick_;  // the server tick of the last update
    // Per-update storage, kept for its capacity.
    std::vector<Followed> following_;
    std::vector<std::unique_ptr<Link>> nextLinks_;
    std::vector<Link*> due_;
    std::vector<GhostSnapshotServer::SnapshotJob> jobs_;
    std::vector<NetworkDriver::UnsequencedSend> sends_;
    std::vector<uint8_t> large_;
    // The background build, and what it was started with: the stream, the tick, and for each
    // job its link and whether its connection was connected when it started.
    BackgroundJob build_;
    NetworkStream* buildStream_ = nullptr;
    NetworkTick buildTick_;
    std::vector<NetworkLinkId> jobLinks_;
    std::vector<uint8_t> jobSendable_;
};

// Server: at the end of the frame, lets the snapshots GhostSendSystem started build in the
// background: while the frame still ran, they would slow its jobs more than they gain.
class GhostSnapshotReleaseSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>().OrderLast().UpdateAfter<EndSimulationEntityCommandBufferSystem>().RunsIn(
            WorldFlags::Server);
    }
    void OnUpdate() override {
        if (GhostSendSystem* send = GetWorld().GetExistingSystem<GhostSendSystem>()) send->ReleaseSnapshots();
    }
};

}  // namespace bm
