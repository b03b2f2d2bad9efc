// Server ghost spawning, despawning, capture and snapshot sending.
#include "engine/net/GhostSendSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/SmallRuns.h"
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
    // One lookup: this runs for every entity reference of every ghost captured.
    const auto* g = entity.IsNull() ? nullptr
                                    : static_cast<const GhostInstance*>(world_.GetComponentData(entity, TypeIndexOf<GhostInstance>(), false));
    if (g == nullptr || g->ghostId == 0) return false;
    out = {g->ghostId, g->spawnTick};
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
    links_.clear();
    return true;
}

void GhostSendSystem::OnStopRunning() { FinishSnapshots(); }

void GhostSendSystem::OnDestroy() { FinishSnapshots(); }

void GhostSendSystem::OnUpdate() {
    // The last tick's snapshots, if they are still being built, before anything they read moves.
    FinishSnapshots();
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
    const ClientServerTickRate rate = ClientServerTickRate::Resolved(world);
    ChooseDue(stream, tick, rate);
    lastTick_ = tick;
    if (due_.empty()) return;
    CaptureGhosts(*store, tick);
    SendSnapshots(stream, tick, rate);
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

size_t GhostSendSystem::DecodeAcks(NetworkStream::Connection& c, std::vector<GhostSnapshotServer::SnapshotAck>* acks) {
    size_t malformed = 0;
    for (const auto& packet : c.snapshotAckPackets) {
        const auto ack = GhostSnapshotAck::Decode(packet);
        if (!ack) {
            ++malformed;
            continue;
        }
        // Applied with the connection's next build, on the worker that builds it.
        if (acks != nullptr) acks->push_back({ack->newestTick, ack->receivedMask});
    }
    c.snapshotAckPackets.clear();
    return malformed;
}

void GhostSendSystem::FollowConnections(NetworkStream& stream) {
    World& world = GetWorld();
    following_.clear();
    const auto decodeAcks = [&](NetworkStream::Connection& c, Link* link) {
        for (size_t n = DecodeAcks(c, link != nullptr ? &link->acks : nullptr); n > 0; --n) stream.OnMalformed(c, "snapshot ack");
    };
    stream.ForEachConnected([&](NetworkStream::Connection& c) {
        // Only in-game links the transport knows (fake connections have no transport link), and
        // only once the client holds the same ghost templates, else it could not read a snapshot.
        if (!c.entity.IsNull() && inGame_.Matches(c.entity) && stream.GhostCollectionAgrees(c)) {
            following_.push_back({world.GetComponent<NetworkId>(c.entity).Value, c.entity, &c});
        } else {
            decodeAcks(c, nullptr);
        }
    });
    const auto byId = [](const Followed& a, const Followed& b) { return a.networkId < b.networkId; };
    if (!std::is_sorted(following_.begin(), following_.end(), byId)) std::sort(following_.begin(), following_.end(), byId);

    // Both lists are in network id order: one walk finds the links that left and those that came.
    nextLinks_.clear();
    size_t old = 0;
    const auto drop = [&](size_t upTo) {
        for (; old < upTo; ++old) server_->RemoveConnection(links_[old]->networkId);
    };
    for (const Followed& f : following_) {
        size_t at = old;
        while (at < links_.size() && links_[at]->networkId < f.networkId) ++at;
        drop(at);
        if (!nextLinks_.empty() && nextLinks_.back()->networkId == f.networkId) {
            decodeAcks(*f.connection, nextLinks_.back().get());
            continue;
        }
        std::unique_ptr<Link> link;
        if (old < links_.size() && links_[old]->networkId == f.networkId) {
            link = std::move(links_[old++]);
        } else {
            link = std::make_unique<Link>();
            link->networkId = f.networkId;
            server_->AddConnection(f.networkId);
        }
        link->entity = f.entity;
        link->connection = f.connection;
        // Its acknowledgements are read once it is known whether its snapshot is due: on the
        // worker that builds it if so.
        link->acksPending = true;
        nextLinks_.push_back(std::move(link));
    }
    drop(links_.size());
    links_.swap(nextLinks_);
}

void GhostSendSystem::ChooseDue(NetworkStream& stream, NetworkTick tick, const ClientServerTickRate& rate) {
    due_.clear();
    const int interval = rate.SimulationTicksPerNetworkTick();
    // A connection's turn is every tick whose index is its phase modulo the interval; the ticks
    // run since the last update are (lastTick_, tick]. Phase 0 is the network tick itself.
    const int32_t elapsed = interval <= 1 ? 0 : lastTick_.IsValid() ? tick.TicksSince(lastTick_) : interval;
    const auto k = static_cast<uint32_t>(std::max(interval, 1));
    const bool networkTick = interval <= 1 && stream.NetworkTickDue();
    // One walk over the links: each is marked, and one without a snapshot now keeps its
    // acknowledgements for its next one.
    for (const auto& link : links_) {
        bool due = networkTick;
        if (interval > 1) {
            const uint32_t phase = static_cast<uint32_t>(link->networkId) % k;
            const uint32_t sinceTurn = (tick.TickIndexForValidTick() + k - phase) % k;
            due = elapsed > 0 && static_cast<int32_t>(sinceTurn) < elapsed;
        }
        if (due) {
            due_.push_back(link.get());
            continue;
        }
        if (!link->acksPending) continue;
        link->acksPending = false;
        for (size_t n = DecodeAcks(*link->connection, &link->acks); n > 0; --n)
            stream.OnMalformed(*link->connection, "snapshot ack");
    }
}

void GhostSendSystem::CaptureGhosts(GhostCollectionStore& store, NetworkTick tick) {
    World& world = GetWorld();
    // The ghosts are read on the worker pool, chunk by chunk, each writing only its own record:
    // nothing may change the world meanwhile, and the server's layouts are current before the
    // first capture.
    world.CompleteAllJobs();
    server_->SyncWithCollection();
    const GhostSerializerState state{map_.get()};
    const int templates = serverTemplates_;
    ghosts_.ScheduleParallelChunks([&, templates](ChunkView& view) {
        thread_local std::vector<const void*> components;
        thread_local std::vector<uint32_t> lengths;
        thread_local std::vector<uint8_t> enabled;
        // Where each of a template's components lies in this chunk: the rows of a chunk share
        // their components, and mostly their template.
        thread_local std::vector<int> slots;
        Chunk& chunk = view.Raw();
        const Archetype& archetype = *chunk.Owner;
        const std::span<const GhostInstance> instances = view.GetComponents<GhostInstance>();
        const std::span<const LocalToWorld> worlds = view.GetComponents<LocalToWorld>();
        const std::span<const LocalTransform> locals = view.GetComponents<LocalTransform>();
        const bool child = view.Has<Parent>();
        int slotsFor = -1;
        view.ForEachPassing([&](int row) {
            const GhostInstance& g = instances[static_cast<size_t>(row)];
            if (g.ghostType < 0 || g.ghostType >= templates) return;
            const GhostTemplateLayout& layout = store.Collection().Layout(g.ghostType);
            const auto& types = store.EntryTypes(g.ghostType);
            if (slotsFor != g.ghostType) {
                slotsFor = g.ghostType;
                slots.resize(layout.Entries.size());
                for (size_t i = 0; i < layout.Entries.size(); ++i)
                    slots[i] = types[i] == kInvalidType ? -1 : archetype.SlotOf(types[i]);
            }
            components.assign(layout.Entries.size(), nullptr);
            lengths.assign(static_cast<size_t>(layout.BufferCount), 0);
            enabled.assign(static_cast<size_t>(layout.EnabledCount), 0);
            for (size_t i = 0; i < layout.Entries.size(); ++i) {
                const int slot = slots[i];
                if (slot < 0) continue;
                const GhostLayoutEntry& entry = layout.Entries[i];
                // Read only: a capture marks nothing as changed.
                const uint8_t* data = chunk.Column(slot) + static_cast<size_t>(row) * archetype.Sizes[static_cast<size_t>(slot)];
                if (entry.IsBuffer) {
                    const auto* header = reinterpret_cast<const BufferHeader*>(data);
                    components[i] = header->Data();
                    lengths[static_cast<size_t>(entry.BufferIndex)] = static_cast<uint32_t>(header->Length);
                    continue;
                }
                components[i] = data;
                if (entry.EnabledIndex >= 0) {
                    const int16_t bit = archetype.EnableableIndex[static_cast<size_t>(slot)];
                    enabled[static_cast<size_t>(entry.EnabledIndex)] = bit < 0 || chunk.IsEnabledAtomic(bit, row);
                }
            }
            // Interest is judged where the ghost stands in the world: a child's own transform is
            // relative to its parent (a weapon in a character's hand sits near the origin).
            if (child) {
                if (!worlds.empty()) server_->SetPosition(g.ghostId, worlds[static_cast<size_t>(row)].Position());
            } else if (!locals.empty()) {
                server_->SetPosition(g.ghostId, locals[static_cast<size_t>(row)].Position);
            }
            server_->Capture(g.ghostId, tick, {components, lengths, enabled}, state);
        });
    }).Complete();
}

void GhostSendSystem::SendSnapshots(NetworkStream& stream, NetworkTick tick, const ClientServerTickRate& rate) {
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
    const int snapshotRate = rate.NetworkTickRate;
    const double share = static_cast<double>(settings.TargetBitsPerSecond) / 8.0 / (snapshotRate > 0 ? snapshotRate : 60);
    NetworkDriver& driver = stream.Driver();
    // The jobs read the links' byte counts: no I/O thread may be servicing the hosts meanwhile.
    if (settings.TargetBitsPerSecond > 0) driver.Quiesce();

    jobs_.resize(due_.size());
    for (size_t k = 0; k < due_.size(); ++k) jobs_[k].networkId = due_[k]->networkId;
    // Each connection's budget, viewer and acknowledgements are taken on a worker (the one that
    // builds its snapshot, unless the build runs in the background); each job touches only its
    // own link.
    const auto prepare = [&](size_t k, GhostSnapshotServer::SnapshotJob& job) {
        Link& link = *due_[k];
        if (link.acksPending) {
            link.acksPending = false;
            link.malformedAcks = DecodeAcks(*link.connection, &link.acks);
        }
        job.acks = link.acks;
        job.buffer = link.buffer;
        job.maxBytes = link.buffer.size();
        job.viewer = {};
        if (settings.TargetBitsPerSecond > 0) {
            const uint64_t sent = driver.SentBytes(link.connection->link);
            if (!link.budgetStarted) {
                link.budgetStarted = true;
                link.budgetBytes = 0.0;
                link.linkBytes = sent;
            }
            // What the link carried since the last look is paid now; what was not spent carries
            // over, up to one datagram.
            const double spent = sent >= link.linkBytes ? static_cast<double>(sent - link.linkBytes) : 0.0;
            link.linkBytes = sent;
            link.budgetBytes = std::min(link.budgetBytes + share - spent,
                                        static_cast<double>(link.buffer.size() + kSnapshotTransportOverheadBytes));
            // This snapshot's own headers come out of what it may take.
            job.maxBytes = static_cast<size_t>(std::max(link.budgetBytes - kSnapshotTransportOverheadBytes, 0.0));
        }
        // Priority by distance from where the connection's player stands, as the game places it,
        // else from what the connection controls.
        GhostConnectionPosition placed;
        if (world.TryGetComponent(link.entity, placed)) {
            job.viewer = placed.Position;
        } else {
            const Entity target = world.GetComponent<CommandTarget>(link.entity).targetEntity;
            if (!target.IsNull() && world.Exists(target) && world.HasComponent<LocalTransform>(target))
                job.viewer = world.GetComponent<LocalTransform>(target).Position;
        }
    };
    const bool background = driver.Settings().backgroundSnapshots && driver.CanPost() && !relevancy_;
    if (!background) {
        server_->BuildSnapshots(tick, jobs_, prepare);
        SendBuilt(stream, tick);
        return;
    }
    // What the builds need of the links and the world is taken now, and what all connections
    // share is built; the builds themselves run from the end of this frame (see
    // GhostSnapshotReleaseSystem) in the time the cores are left, and the snapshots go to the
    // transport as soon as all are built.
    SmallRuns::Run(static_cast<int>(jobs_.size()), 16, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) prepare(static_cast<size_t>(k), jobs_[static_cast<size_t>(k)]);
    });
    ReportMalformedAcks(stream);
    jobLinks_.resize(due_.size());
    jobSendable_.resize(due_.size());
    for (size_t i = 0; i < due_.size(); ++i) {
        jobLinks_[i] = due_[i]->connection->link;
        jobSendable_[i] = due_[i]->connection->state == ConnectionState::State::Connected;
    }
    buildStream_ = &stream;
    buildTick_ = tick;
    server_->BeginSnapshots(tick, jobs_);
    build_.Start(server_->RunCount(), [this](size_t run) { server_->BuildRun(run); }, [this, &driver] {
        server_->EndSnapshots();
        sends_.clear();
        for (size_t i = 0; i < jobs_.size(); ++i) {
            const GhostSnapshotServer::SnapshotJob& job = jobs_[i];
            if (jobSendable_[i] && !job.stats.needsLargerWriter && job.length > 0)
                sends_.push_back({jobLinks_[i], std::span<const uint8_t>(job.buffer.data(), job.length)});
        }
        driver.PostUnsequenced(sends_);
    }, true);
}

void GhostSendSystem::FinishSnapshots() {
    if (!build_.Pending()) return;
    build_.Complete();
    NetworkStream& stream = *buildStream_;
    stream.Driver().DeliverPosted();
    CountSent();
    sends_.clear();
    // A lone ghost larger than a datagram goes now, to a connection that is still there.
    for (size_t i = 0; i < jobs_.size(); ++i) {
        Link& link = *due_[i];
        link.acks.clear();
        if (!jobSendable_[i] || !jobs_[i].stats.needsLargerWriter) continue;
        NetworkStream::Connection* connection = stream.Find(link.entity);
        if (connection != nullptr && connection->link == jobLinks_[i] && connection->state == ConnectionState::State::Connected)
            SendLarge(stream, *connection, jobs_[i], buildTick_);
    }
}

void GhostSendSystem::SendBuilt(NetworkStream& stream, NetworkTick tick) {
    // In network id order, so that what the transport does with the sends does not depend on
    // how the jobs fell. A lone ghost larger than a datagram is sent at once in fragments; the
    // rest go to the transport together.
    ReportMalformedAcks(stream);
    sends_.clear();
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const GhostSnapshotServer::SnapshotJob& job = jobs_[i];
        Link& link = *due_[i];
        link.acks.clear();
        if (link.connection->state != ConnectionState::State::Connected) continue;
        if (job.stats.needsLargerWriter) {
            SendLarge(stream, *link.connection, job, tick);
        } else if (job.length > 0) {
            sends_.push_back({link.connection->link, std::span<const uint8_t>(job.buffer.data(), job.length)});
        }
    }
    stream.Driver().SendUnsequenced(sends_);
    CountSent();
}

void GhostSendSystem::ReportMalformedAcks(NetworkStream& stream) {
    for (Link* link : due_) {
        for (; link->malformedAcks > 0; --link->malformedAcks) stream.OnMalformed(*link->connection, "snapshot ack");
    }
}

void GhostSendSystem::CountSent() {
    for (const NetworkDriver::UnsequencedSend& send : sends_) {
        if (!send.sent) continue;
        ++snapshotsSent_;
        snapshotBytesSent_ += send.data.size();
    }
}

void GhostSendSystem::SendLarge(NetworkStream& stream, NetworkStream::Connection& connection,
                                const GhostSnapshotServer::SnapshotJob& job, NetworkTick tick) {
    // Built again in the storage all of them share, as large as one snapshot may be.
    large_.resize(NetworkProtocol::MaxPacketSize);
    DataStreamWriter writer(large_);
    if (!server_->BuildSnapshot(job.networkId, tick, job.viewer, job.maxBytes, writer)) return;
    if (!stream.SendUnreliable(connection, std::span<const uint8_t>(large_.data(), writer.Length()))) return;
    ++snapshotsSent_;
    snapshotBytesSent_ += writer.Length();
}

}  // namespace bm
