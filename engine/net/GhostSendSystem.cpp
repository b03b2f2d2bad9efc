// Server ghost spawning, despawning, capture and snapshot sending.
#include "engine/net/GhostSendSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/GhostSendSettings.h"
#include "engine/net/GhostSnapshotAck.h"
#include "engine/net/ClientServerTickRate.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <algorithm>
#include <array>

namespace bm {

bool GhostSendSystem::RecordMap::TryGetGhost(Entity entity, GhostReference& out) const {
    if (entity.IsNull() || !world_.Exists(entity) || !world_.HasComponent<GhostInstance>(entity)) return false;
    const GhostInstance& g = world_.GetComponent<GhostInstance>(entity);
    if (g.ghostId == 0) return false;
    out = {g.ghostId, g.spawnTick};
    return true;
}

void GhostSendSystem::OnCreate() {
    RequireForUpdate<NetworkStreamDriver>();
    RequireForUpdate<GhostCollectionData>();
    map_ = std::make_unique<RecordMap>(GetWorld());
    toSpawn_ = GetEntityQuery(QueryDesc().WithAll<GhostType>().WithNone<GhostInstance>());
    destroyed_ = GetEntityQuery(QueryDesc().WithAll<GhostCleanup>().WithNone<GhostInstance>());
    ghosts_ = GetEntityQuery(QueryDesc().WithAll<GhostInstance, GhostCleanup>().WithOptions(QueryOptions::IncludeDisabledEntities));
    inGame_ = GetEntityQuery(QueryDesc().WithAll<NetworkStreamConnection, NetworkId, NetworkStreamInGame>());
}

void GhostSendSystem::SetRelevancy(GhostSnapshotServer::RelevancyHook hook) {
    relevancy_ = std::move(hook);
    if (server_) server_->SetRelevancy(relevancy_);
}

bool GhostSendSystem::EnsureServer(GhostCollectionStore& store) {
    if (store.TemplateCount() == 0) return false;
    if (server_ && serverTemplates_ == store.TemplateCount()) {
        // Serializers or variants may change the layouts without adding a template.
        server_->SyncWithCollection();
        return true;
    }
    if (server_ && spawnedAny_) {
        // Ghost ids and layouts are in use; a late template would shift them under the clients.
        if (serverTemplates_ >= 0) {
            Log::Error("[Ghost] {0}: ghost templates were registered after ghosts spawned; the new ones are ignored",
                       GetWorld().Name());
            serverTemplates_ = -1;
        }
        return true;
    }
    server_ = std::make_unique<GhostSnapshotServer>(store.Collection());
    server_->SetRelevancy(relevancy_);
    serverTemplates_ = store.TemplateCount();
    connections_.clear();
    return true;
}

void GhostSendSystem::OnUpdate() {
    World& world = GetWorld();
    NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
    GhostCollectionStore* store = world.GetSingleton<GhostCollectionData>().Store;
    if (store == nullptr) return;
    store->EnsureBuilt(world);
    if (!EnsureServer(*store)) return;
    const NetworkTick tick = world.GetSingleton<NetworkTime>().ServerTick;
    if (!tick.IsValid()) return;

    DespawnDestroyedGhosts();
    SpawnNewGhosts(*store, tick);
    FollowConnections(stream);
    if (!stream.NetworkTickDue()) return;
    CaptureGhosts(*store, tick);
    SendSnapshots(stream, tick);
}

void GhostSendSystem::SpawnNewGhosts(GhostCollectionStore& store, NetworkTick tick) {
    World& world = GetWorld();
    for (const Entity e : toSpawn_.ToEntityArray()) {
        const int templateIndex = world.GetComponent<GhostType>(e).TemplateIndex;
        if (templateIndex < 0 || templateIndex >= serverTemplates_) {
            Log::Error("[Ghost] {0}: entity {1} names ghost template {2}, which is not registered", world.Name(),
                       e.Index, templateIndex);
            world.RemoveComponent<GhostType>(e);
            continue;
        }
        const int32_t owner = world.HasComponent<GhostOwner>(e) ? world.GetComponent<GhostOwner>(e).NetworkId : 0;
        const GhostReference ref = server_->Spawn(templateIndex, owner, tick);
        if (ref.GhostId == 0) {
            world.RemoveComponent<GhostType>(e);
            continue;
        }
        spawnedAny_ = true;
        // Components that exist only on client templates leave the server's copy.
        const GhostTemplateLayout& layout = store.Collection().Layout(templateIndex);
        const auto& types = store.ComponentTypes(templateIndex);
        for (size_t i = 0; i < types.size(); ++i)
            if (!layout.OnServer[i]) world.RemoveComponent(e, types[i]);
        world.AddComponent(e, GhostInstance{ref.GhostId, templateIndex, ref.SpawnTick});
        world.AddComponent(e, GhostCleanup{ref.GhostId});
        if (owner != 0) world.AddComponent<GhostOwnerIsLocal>(e);
        world.AddComponent<Simulate>(e);
    }
}

void GhostSendSystem::DespawnDestroyedGhosts() {
    World& world = GetWorld();
    for (const Entity e : destroyed_.ToEntityArray()) {
        server_->Despawn(world.GetComponent<GhostCleanup>(e).ghostId);
        world.RemoveComponent<GhostCleanup>(e);
    }
}

void GhostSendSystem::FollowConnections(NetworkStream& stream) {
    World& world = GetWorld();
    std::unordered_map<int32_t, Entity> now;
    for (const Entity e : inGame_.ToEntityArray()) {
        // Only links the transport knows: fake connections have no NetworkStreamConnection, and a
        // closing one is no longer connected.
        NetworkStream::Connection* c = stream.Find(e);
        if (c == nullptr || c->state != ConnectionState::State::Connected) continue;
        // A client that has not loaded the same ghost templates yet could not read the snapshots.
        if (!stream.GhostCollectionAgrees(*c)) continue;
        now[world.GetComponent<NetworkId>(e).Value] = e;
    }
    for (const auto& [id, e] : connections_)
        if (!now.contains(id)) {
            server_->RemoveConnection(id);
            pendingAcks_.erase(id);
        }
    for (const auto& [id, e] : now)
        if (!connections_.contains(id)) server_->AddConnection(id);
    connections_ = std::move(now);

    stream.ForEachConnected([&](NetworkStream::Connection& c) {
        const bool followed = connections_.contains(c.networkId);
        for (const auto& packet : c.snapshotAckPackets) {
            const auto ack = GhostSnapshotAck::Decode(packet);
            if (!ack) {
                stream.OnMalformed(c, "snapshot ack");
                continue;
            }
            // Applied with the connection's next build, on the worker that builds it.
            if (followed) pendingAcks_[c.networkId].push_back({ack->newestTick, ack->receivedMask});
        }
        c.snapshotAckPackets.clear();
    });
}

void GhostSendSystem::CaptureGhosts(GhostCollectionStore& store, NetworkTick tick) {
    World& world = GetWorld();
    // The ghosts are read on the worker pool, each writing only its own record: nothing may
    // change the world meanwhile, and the server's layouts are current before the first capture.
    world.CompleteAllJobs();
    server_->SyncWithCollection();
    const GhostSerializerState state{map_.get()};
    const std::vector<Entity> entities = ghosts_.ToEntityArray();
    Jobs::ScheduleParallelFor(static_cast<int>(entities.size()), 32, [&](int begin, int end) {
        thread_local std::vector<const void*> components;
        thread_local std::vector<uint32_t> lengths;
        thread_local std::vector<uint8_t> enabled;
        for (int k = begin; k < end; ++k) {
            const Entity e = entities[static_cast<size_t>(k)];
            const GhostInstance& g = world.GetComponent<GhostInstance>(e);
            if (g.ghostType < 0 || g.ghostType >= serverTemplates_) continue;
            const GhostTemplateLayout& layout = store.Collection().Layout(g.ghostType);
            const auto& types = store.EntryTypes(g.ghostType);
            components.assign(layout.Entries.size(), nullptr);
            lengths.assign(static_cast<size_t>(layout.BufferCount), 0);
            enabled.assign(static_cast<size_t>(layout.EnabledCount), 0);
            for (size_t i = 0; i < layout.Entries.size(); ++i) {
                const GhostLayoutEntry& entry = layout.Entries[i];
                const TypeIndex type = types[i];
                if (type == kInvalidType) continue;
                // Read only: a capture marks nothing as changed.
                const void* data = world.GetComponentData(e, type, false);
                if (data == nullptr) continue;
                if (entry.IsBuffer) {
                    const auto* header = static_cast<const BufferHeader*>(data);
                    components[i] = header->Data();
                    lengths[static_cast<size_t>(entry.BufferIndex)] = static_cast<uint32_t>(header->Length);
                    continue;
                }
                components[i] = data;
                if (entry.EnabledIndex >= 0) enabled[static_cast<size_t>(entry.EnabledIndex)] = world.IsEnabled(e, type);
            }
            if (world.HasComponent<LocalTransform>(e))
                server_->SetPosition(g.ghostId, world.GetComponent<LocalTransform>(e).Position);
            server_->Capture(g.ghostId, tick, {components, lengths, enabled}, state);
        }
    }).Complete();
}

void GhostSendSystem::SendSnapshots(NetworkStream& stream, NetworkTick tick) {
    World& world = GetWorld();
    GhostSendSettings settings;
    if (!world.TryGetSingleton(settings)) {
        settings.TargetBitsPerSecond = stream.Driver().Settings().snapshotTargetBitsPerSecond;
        settings.RelevancyRadius = stream.Driver().Settings().snapshotInterestRadius;
    }
    server_->SetInterest({std::max(0.0f, settings.RelevancyRadius), std::max(0.0f, settings.PriorityDistanceScale)});
    // The whole downstream's share of one snapshot interval: the snapshot, its transport headers
    // and whatever else went to the connection meanwhile (RPCs, the clock, the transport's own
    // acknowledgements and pings) are all paid from it.
    const int rate = ClientServerTickRate::Resolved(world).NetworkTickRate;
    const double share = static_cast<double>(settings.TargetBitsPerSecond) / 8.0 / (rate > 0 ? rate : 60);
    std::erase_if(budgets_, [&](const auto& entry) { return !connections_.contains(entry.first); });

    // In network id order, so that the sends (and what the transport does with them) do not
    // depend on a hash table's order.
    std::vector<std::pair<int32_t, Entity>> order(connections_.begin(), connections_.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    outgoing_.resize(order.size());
    jobs_.assign(order.size(), {});
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [id, e] = order[i];
        Outgoing& o = outgoing_[i];
        o.connection = e;
        o.acks.clear();
        if (const auto it = pendingAcks_.find(id); it != pendingAcks_.end()) o.acks.swap(it->second);
        GhostSnapshotServer::SnapshotJob& job = jobs_[i];
        job.networkId = id;
        job.acks = o.acks;
        job.buffer = o.buffer;
        job.maxBytes = o.buffer.size();
        if (settings.TargetBitsPerSecond > 0) {
            const NetworkStream::Connection* c = stream.Find(e);
            const uint64_t sent = c != nullptr ? stream.Driver().SentBytes(c->link) : 0;
            Budget& budget = budgets_.try_emplace(id, Budget{0.0, sent}).first->second;
            // What the link carried since the last look is paid now; what was not spent carries
            // over, up to one datagram.
            const double spent = sent >= budget.linkBytes ? static_cast<double>(sent - budget.linkBytes) : 0.0;
            budget.linkBytes = sent;
            budget.bytes = std::min(budget.bytes + share - spent,
                                    static_cast<double>(o.buffer.size() + kSnapshotTransportOverheadBytes));
            // This snapshot's own headers come out of what it may take.
            job.maxBytes = static_cast<size_t>(std::max(budget.bytes - kSnapshotTransportOverheadBytes, 0.0));
        }
        // Priority by distance from what the connection controls.
        const Entity target = world.GetComponent<CommandTarget>(e).targetEntity;
        if (!target.IsNull() && world.Exists(target) && world.HasComponent<LocalTransform>(target))
            job.viewer = world.GetComponent<LocalTransform>(target).Position;
    }
    server_->BuildSnapshots(tick, jobs_);
    for (size_t i = 0; i < jobs_.size(); ++i) {
        GhostSnapshotServer::SnapshotJob& job = jobs_[i];
        std::span<const uint8_t> packet(job.buffer.data(), job.length);
        // A lone ghost larger than a datagram: built again here, sent in fragments.
        if (job.stats.needsLargerWriter) {
            large_.resize(NetworkProtocol::MaxPacketSize);
            DataStreamWriter writer(large_);
            packet = server_->BuildSnapshot(job.networkId, tick, job.viewer, job.maxBytes, writer)
                         ? std::span<const uint8_t>(large_.data(), writer.Length())
                         : std::span<const uint8_t>();
        }
        NetworkStream::Connection* c = stream.Find(outgoing_[i].connection);
        if (c == nullptr || packet.empty() || !stream.SendUnreliable(*c, packet)) continue;
        ++snapshotsSent_;
        snapshotBytesSent_ += packet.size();
    }
}

}  // namespace bm
