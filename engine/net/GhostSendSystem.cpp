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
        if (!now.contains(id)) server_->RemoveConnection(id);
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
            if (followed) server_->Acknowledge(c.networkId, ack->newestTick, ack->receivedMask);
        }
        c.snapshotAckPackets.clear();
    });
}

void GhostSendSystem::CaptureGhosts(GhostCollectionStore& store, NetworkTick tick) {
    World& world = GetWorld();
    const GhostSerializerState state{map_.get()};
    std::vector<const void*> components;
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> enabled;
    for (const Entity e : ghosts_.ToEntityArray()) {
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
            if (type == kInvalidType || !world.HasComponent(e, type)) continue;
            if (entry.IsBuffer) {
                const BufferHeader* header = world.GetBufferHeader(e, type);
                components[i] = header->Data();
                lengths[static_cast<size_t>(entry.BufferIndex)] = static_cast<uint32_t>(header->Length);
                continue;
            }
            components[i] = world.GetComponentData(e, type, false);
            if (entry.EnabledIndex >= 0) enabled[static_cast<size_t>(entry.EnabledIndex)] = world.IsEnabled(e, type);
        }
        if (world.HasComponent<LocalTransform>(e))
            server_->SetPosition(g.ghostId, world.GetComponent<LocalTransform>(e).Position);
        server_->Capture(g.ghostId, tick, {components, lengths, enabled}, state);
    }
}

void GhostSendSystem::SendSnapshots(NetworkStream& stream, NetworkTick tick) {
    World& world = GetWorld();
    struct Outgoing {
        int32_t networkId;
        Entity connection;
        float3 viewer{};
        std::array<uint8_t, NetworkProtocol::MaxUnreliablePayload> buffer;
        size_t length = 0;
        size_t maxBytes = 0;
        // A lone ghost larger than a datagram: built again here, sent in fragments.
        bool needsLarge = false;
        std::vector<uint8_t> large;
    };
    GhostSendSettings settings;
    if (!world.TryGetSingleton(settings)) {
        settings.TargetBitsPerSecond = stream.Driver().Settings().snapshotTargetBitsPerSecond;
        settings.RelevancyRadius = stream.Driver().Settings().snapshotInterestRadius;
    }
    server_->SetInterest({std::max(0.0f, settings.RelevancyRadius), std::max(0.0f, settings.PriorityDistanceScale)});
    const double share =
        SnapshotBudgetShare(settings.TargetBitsPerSecond, ClientServerTickRate::Resolved(world).NetworkTickRate);
    std::erase_if(budgets_, [&](const auto& entry) { return !connections_.contains(entry.first); });

    std::vector<Outgoing> out(connections_.size());
    size_t n = 0;
    for (const auto& [id, e] : connections_) {
        Outgoing& o = out[n++];
        o.networkId = id;
        o.connection = e;
        o.maxBytes = o.buffer.size();
        if (settings.TargetBitsPerSecond > 0) {
            // What was not spent carries over, up to one datagram.
            double& budget = budgets_.try_emplace(id, 0.0).first->second;
            budget = std::min(budget + share, static_cast<double>(o.buffer.size()));
            o.maxBytes = static_cast<size_t>(std::max(budget, 0.0));
        }
        // Priority by distance from what the connection controls.
        const Entity target = world.GetComponent<CommandTarget>(e).targetEntity;
        if (!target.IsNull() && world.Exists(target) && world.HasComponent<LocalTransform>(target))
            o.viewer = world.GetComponent<LocalTransform>(target).Position;
    }
    // Each connection's build touches only that connection's state.
    Jobs::ScheduleParallelFor(static_cast<int>(out.size()), 8, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            Outgoing& o = out[static_cast<size_t>(i)];
            DataStreamWriter writer(o.buffer);
            GhostSnapshotServer::BuildStats stats;
            if (server_->BuildSnapshot(o.networkId, tick, o.viewer, o.maxBytes, writer, &stats)) o.length = writer.Length();
            o.needsLarge = stats.needsLargerWriter;
        }
    }).Complete();
    for (Outgoing& o : out) {
        if (!o.needsLarge) continue;
        o.large.resize(NetworkProtocol::MaxPacketSize);
        DataStreamWriter writer(o.large);
        if (server_->BuildSnapshot(o.networkId, tick, o.viewer, o.maxBytes, writer)) o.large.resize(writer.Length());
        else o.large.clear();
    }
    for (const Outgoing& o : out) {
        NetworkStream::Connection* c = stream.Find(o.connection);
        if (c == nullptr) continue;
        const std::span<const uint8_t> packet = o.needsLarge ? std::span<const uint8_t>(o.large)
                                                             : std::span<const uint8_t>(o.buffer.data(), o.length);
        if (packet.empty() || !stream.SendUnreliable(*c, packet)) continue;
        ++snapshotsSent_;
        snapshotBytesSent_ += packet.size();
        // The share already leaves out the transport's overhead; a snapshot over the budget (one
        // ghost larger than it) is paid back from the next shares.
        if (const auto it = budgets_.find(o.networkId); it != budgets_.end())
            it->second -= static_cast<double>(packet.size());
    }
}

}  // namespace bm
