// Server: turns entities into ghosts and sends them. Each frame it spawns instances of ghost
// templates (replication record, cleanup record, locally owned marker, simulate tag), queues the
// despawn of destroyed ghosts, follows the in-game connections that have a transport (fake
// connections never get snapshots) and their acknowledgements; on each network tick it captures
// every ghost and builds one snapshot per connection, both as jobs on the worker pool, each within
// one datagram and within what the connection's bit rate leaves after all else its link carried.
#pragma once

#include "engine/ecs/SystemBase.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/NetworkStreamReceiveSystem.h"
#include "engine/net/NetworkStreamSendSystem.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/NetworkSendSystemGroup.h"

#include <array>
#include <memory>
#include <unordered_map>

namespace bm {

class GhostCollectionStore;

class GhostSendSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<NetworkSendSystemGroup>().UpdateBefore<NetworkStreamSendSystem>().RunsIn(WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

    // Return false to keep a ghost out of a connection's snapshots. Called from worker threads,
    // for several connections at once.
    void SetRelevancy(GhostSnapshotServer::RelevancyHook hook);
    // Null until the world has ghost templates.
    GhostSnapshotServer* Server() { return server_.get(); }
    int SnapshotsSent() const { return snapshotsSent_; }
    // Bytes of snapshots handed to the transport, over all connections.
    uint64_t SnapshotBytesSent() const { return snapshotBytesSent_; }

private:
    class RecordMap : public GhostEntityMap {
    public:
        explicit RecordMap(World& world) : world_(world) {}
        bool TryGetGhost(Entity entity, GhostReference& out) const override;
        Entity FindSpawnedGhost(GhostReference) const override { return Entity::Null; }

    private:
        World& world_;
    };

    bool EnsureServer(GhostCollectionStore& store);
    void SpawnNewGhosts(GhostCollectionStore& store, NetworkTick tick);
    void DespawnDestroyedGhosts();
    void FollowConnections(NetworkStream& stream);
    void CaptureGhosts(GhostCollectionStore& store, NetworkTick tick);
    void SendSnapshots(NetworkStream& stream, NetworkTick tick);

    std::unique_ptr<GhostSnapshotServer> server_;
    int serverTemplates_ = 0;
    bool spawnedAny_ = false;
    GhostSnapshotServer::RelevancyHook relevancy_;
    std::unique_ptr<RecordMap> map_;
    std::unordered_map<int32_t, Entity> connections_;  // network id -> connection entity
    EntityQuery toSpawn_, destroyed_, ghosts_, inGame_;
    int snapshotsSent_ = 0;
    uint64_t snapshotBytesSent_ = 0;
    // Per connection (network id): bytes its downstream budget holds for the next snapshots, and
    // the transport's count of bytes sent on its link when the budget was last paid.
    struct Budget {
        double bytes = 0;
        uint64_t linkBytes = 0;
    };
    std::unordered_map<int32_t, Budget> budgets_;
    // Snapshot acknowledgements received since the connection's last build.
    std::unordered_map<int32_t, std::vector<GhostSnapshotServer::SnapshotAck>> pendingAcks_;
    // One tick's builds, kept from tick to tick for their storage.
    struct Outgoing {
        Entity connection;
        std::vector<GhostSnapshotServer::SnapshotAck> acks;
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer{};
    };
    std::vector<Outgoing> outgoing_;
    std::vector<GhostSnapshotServer::SnapshotJob> jobs_;
    std::vector<uint8_t> large_;
};

}  // namespace bm
