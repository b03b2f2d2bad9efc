// Client snapshot reception, ghost spawning, application, rollback and predicted spawns.
#include "engine/net/GhostReceiveSystem.h"

#include "engine/core/Log.h"
#include "engine/ecs/Archetype.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/GhostSnapshotAck.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"

#include <cstring>

namespace bm {

// Resolves a ghost reference to its local entity. Both the id and the spawn tick must match, so a
// reference to an earlier holder of a reused id gives Null instead of the new ghost. Id 0 is
// treated as no ghost.
Entity GhostReceiveSystem::SpawnedMap::FindSpawnedGhost(GhostReference ghost) const {
    const Spawned* s = ghost.GhostId == 0 ? nullptr : spawned_.Find(ghost.GhostId);
    const Entity found = s != nullptr && s->id.SpawnTick == ghost.SpawnTick ? s->entity : Entity::Null;
    // Lookups that find nothing are recorded too: a Null kept here is how UntouchedSinceApplied
    // later notices that the target has spawned. Once the list is full, the overflow flag makes
    // that check fail, so the ghost is applied again instead of relying on a partial list.
    if (recording_ != nullptr) {
        if (recording_->count == ReferencesSeen::Capacity) {
            recording_->overflowed = true;
        } else {
            recording_->ghosts[recording_->count] = ghost;
            recording_->entities[recording_->count++] = found;
        }
    }
    return found;
}

void GhostReceiveSystem::OnCreate() {
    RequireForUpdate<NetworkStreamDriver>();
    RequireForUpdate<GhostCollectionData>();
    World& world = GetWorld();
    thinClient_ = HasAny(world.Flags(), WorldFlags::ThinClient);
    world.AddComponent(world.CreateEntity(), PredictionRollback{});
    // Ghost entities that neither came from a snapshot nor have been stamped with a spawn tick
    // yet. TrackPredictedSpawns stamps them, which moves them into the second query, and Spawn
    // takes them out of that one by adding GhostInstance.
    untrackedSpawns_ = GetEntityQuery(QueryDesc().WithAll<GhostType>().WithNone<GhostInstance, PredictedGhostSpawn>());
    predictedSpawns_ = GetEntityQuery(QueryDesc().WithAll<GhostType, PredictedGhostSpawn>().WithNone<GhostInstance>());
}

void GhostReceiveSystem::OnDestroy() {
    client_.reset();
    spawned_.Clear();
}

// Starts over for a connection or a changed collection. The old ghosts go first, because their
// template indices and filters belong to the collection they were spawned from. OnUpdate has
// already checked that the store is not null.
void GhostReceiveSystem::Reset(int32_t networkId) {
    DespawnAll();
    GhostCollectionStore* store = GetWorld().GetSingleton<GhostCollectionData>().Store;
    const GhostCollection& collection = store->Collection();
    client_ = std::make_unique<GhostSnapshotClient>(collection, networkId);
    networkId_ = networkId;
    templates_ = collection.Count();
    collectionHash_ = collection.Hash();
    filters_ = BuildGhostSendFilters(collection);
    // The callbacks run while packets are being read, so they only take notes; OnUpdate creates
    // and destroys the entities once all packets are in.
    client_->OnSpawn([this](const GhostSnapshotClient::Ghost& g) { newGhosts_.push_back(g.id.GhostId); });
    client_->OnDespawn([this](const GhostSnapshotClient::Ghost& g) {
        const Spawned* s = spawned_.Find(g.id.GhostId);
        // There may be no entity for this ghost, as when a thin client skipped it, or the id may
        // already stand for a later ghost. With id 7 held since tick 140, a despawn of id 7 from
        // tick 100 must leave the entity alone.
        if (s == nullptr || s->id.SpawnTick != g.id.SpawnTick) return;
        gone_.push_back(s->entity);
        // The map entry goes at once, though the entity lives until the packets are read, so a
        // ghost that takes over the id in a later packet finds the place free.
        spawned_.Erase(g.id.GhostId);
    });
}

void GhostReceiveSystem::DespawnAll() {
    World& world = GetWorld();
    // Game code may have destroyed a ghost's entity itself, hence the check before each
    // destruction.
    for (const Spawned& s : spawned_)
        if (world.Exists(s.entity)) world.DestroyEntity(s.entity);
    spawned_.Clear();
    newGhosts_.clear();
    gone_.clear();
    client_.reset();
    networkId_ = 0;
}

void GhostReceiveSystem::OnUpdate() {
    World& world = GetWorld();
    NetworkStream& stream = *world.GetSingleton<NetworkStreamDriver>().Stream;
    GhostCollectionStore* store = world.GetSingleton<GhostCollectionData>().Store;
    // Cleared before the early returns, so a frame without new predicted data does not repeat the
    // last frame's rollback. Apply sets it again when there is something to re-simulate.
    world.SetSingleton(PredictionRollback{});
    if (store == nullptr) return;
    store->EnsureBuilt(world);
    NetworkStream::Connection* connection = stream.ClientConnection();
    if (connection == nullptr || store->TemplateCount() == 0) {
        if (client_) DespawnAll();
        return;
    }
    // The filters and the snapshot client are built for one collection and one network id. The
    // hash catches a collection that changed while its template count stayed the same.
    if (!client_ || networkId_ != connection->networkId || templates_ != store->TemplateCount() ||
        collectionHash_ != store->Collection().Hash())
        Reset(connection->networkId);

    // Runs before any ghost is spawned, so entities the prediction created since the last update
    // can already be matched with the server's copies arriving now.
    TrackPredictedSpawns();
    // Noted before the packet list is cleared, since the ack at the end is sent only in frames
    // that brought packets.
    const bool received = !connection->snapshotPackets.empty();
    for (const auto& packet : connection->snapshotPackets) {
        // A rise in the counter is how a bad packet is recognised; it is reported against the
        // connection and the remaining packets are still read.
        const int malformedBefore = client_->MalformedPackets();
        client_->Receive(packet);
        if (client_->MalformedPackets() != malformedBefore) stream.OnMalformed(*connection, "snapshot");
    }
    connection->snapshotPackets.clear();

    // Old entities go before new ones are made, so a ghost that reuses an id does not exist beside
    // its predecessor.
    for (const Entity e : gone_)
        if (world.Exists(e)) world.DestroyEntity(e);
    gone_.clear();
    for (const int32_t id : newGhosts_) {
        const GhostSnapshotClient::Ghost* g = client_->Find(id);
        if (g == nullptr) continue;  // despawned again in a later packet of this frame
        const Spawned* held = spawned_.Find(id);
        // An id can be listed twice when its ghost despawned and another took the id in the same
        // frame. The first pass spawns the current holder, and the second finds it here and skips
        // it.
        if (held != nullptr && held->id == g->id) continue;
        // A thin client shows nothing: of the ghosts, it needs only its own player and what it owns.
        if (thinClient_ && !g->predicted) continue;
        Spawn(*store, *g);
    }
    newGhosts_.clear();
    // After the spawns, so a predicted entity that was claimed this frame is no longer in the
    // query and cannot expire.
    ExpirePredictedSpawns();
    // Applied only when every new ghost is in the map, so ghosts that arrived together can refer
    // to each other whatever their order.
    Apply(*store);
    if (received) SendAck(stream, *connection);
}

void GhostReceiveSystem::TrackPredictedSpawns() {
    World& world = GetWorld();
    const NetworkTick tick = world.GetSingleton<NetworkTime>().ServerTick;
    for (const Entity e : untrackedSpawns_.ToEntityArray()) world.AddComponent(e, PredictedGhostSpawn{tick});
}

// Picks the predicted entity that the server's new ghost should take over, or Null to have a fresh
// one instantiated. Only entities of the same template are considered, and a classifier set by the
// game has the final word, Null included.
Entity GhostReceiveSystem::ClassifyPredictedSpawn(const GhostSnapshotClient::Ghost& ghost) {
    World& world = GetWorld();
    std::vector<Entity> candidates;
    for (const Entity e : predictedSpawns_.ToEntityArray())
        if (world.GetComponent<GhostType>(e).TemplateIndex == ghost.templateIndex) candidates.push_back(e);
    if (candidates.empty()) return Entity::Null;
    if (classifier_) return classifier_(world, ghost, candidates);
    // By default the one the client spawned closest to the server's spawn tick, within the window.
    const NetworkTick serverSpawn = NetworkTick::FromSerialized(ghost.id.SpawnTick);
    Entity best = Entity::Null;
    // One past the window with a strict comparison below, so a distance equal to the window still
    // matches. For a server spawn at tick 200, candidates from 198 and 203 are 2 and 3 ticks away
    // and the first is taken; on a tie the earlier candidate stays.
    int32_t bestDistance = PredictedSpawnWindow + 1;
    for (const Entity e : candidates) {
        const NetworkTick spawned = world.GetComponent<PredictedGhostSpawn>(e).SpawnTick;
        if (!spawned.IsValid() || !serverSpawn.IsValid()) continue;
        const int32_t distance = std::abs(spawned.TicksSince(serverSpawn));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = e;
        }
    }
    return best;
}

void GhostReceiveSystem::ExpirePredictedSpawns() {
    World& world = GetWorld();
    const NetworkTick newest = client_->NewestSnapshotTick();
    // Without a snapshot there is no server tick to measure age against, so all predicted spawns
    // wait.
    if (!newest.IsValid()) return;
    for (const Entity e : predictedSpawns_.ToEntityArray()) {
        const NetworkTick spawned = world.GetComponent<PredictedGhostSpawn>(e).SpawnTick;
        // The server has simulated well past the tick and sent no ghost for it: it never will.
        if (!spawned.IsValid() || newest.TicksSince(spawned) > PredictedSpawnWindow) world.DestroyEntity(e);
    }
}

void GhostReceiveSystem::Spawn(GhostCollectionStore& store, const GhostSnapshotClient::Ghost& ghost) {
    World& world = GetWorld();
    const Entity prefab = store.TemplateEntity(ghost.templateIndex);
    if (!world.Exists(prefab)) {
        // One message is logged however many ghosts are affected, as this can happen for each
        // ghost of the type. The ghost gets no map entry, so references to it resolve to Null.
        if (!missingTemplateLogged_) {
            missingTemplateLogged_ = true;
            Log::Error("[Ghost] {0}: the template of ghost type {1} is gone; its ghosts are not spawned", world.Name(),
                       ghost.templateIndex);
        }
        return;
    }
    Entity e = ghost.predicted ? ClassifyPredictedSpawn(ghost) : Entity::Null;
    if (!e.IsNull()) {
        // Taking over the predicted entity keeps its identity and its state, so whatever the
        // client attached to it carries on. Without the marker it cannot be claimed by a second
        // ghost.
        world.RemoveComponent<PredictedGhostSpawn>(e);
    } else {
        e = world.Instantiate(prefab);
    }
    const GhostTemplateLayout& layout = store.Collection().Layout(ghost.templateIndex);
    const auto& types = store.ComponentTypes(ghost.templateIndex);
    // One flag for each component type of the template, in the same order as types. Stripping also
    // runs on a claimed entity, so it ends up with the same set as a fresh instance.
    const std::vector<uint8_t>& keep = ghost.predicted ? layout.OnPredicted : layout.OnInterpolated;
    for (size_t i = 0; i < types.size(); ++i)
        if (!keep[i]) world.RemoveComponent(e, types[i]);
    world.AddComponent(e, GhostInstance{ghost.id.GhostId, ghost.templateIndex, ghost.id.SpawnTick});
    world.AddComponent(e, GhostOwner{ghost.owner});
    world.AddComponent<Simulate>(e);
    if (ghost.predicted) {
        world.AddComponent<GhostOwnerIsLocal>(e);
        // Both ticks start invalid; Apply fills them in with the first snapshot.
        world.AddComponent(e, PredictedGhost{});
    } else {
        // Interpolated ghosts only follow snapshots; nothing on this client simulates them.
        world.SetEnabled<Simulate>(e, false);
    }
    Spawned s;
    s.entity = e;
    s.id = ghost.id;
    s.templateIndex = ghost.templateIndex;
    s.predicted = ghost.predicted;
    // From here on references to this ghost resolve, and Apply includes it.
    spawned_.Insert(ghost.id.GhostId, std::move(s));
}

// Writes one snapshot's data into the entity. The layout entries, the entry types and the filter
// run in parallel, so one index serves all three; the filter differs between predicted and
// interpolated ghosts.
void GhostReceiveSystem::ApplyBlob(GhostCollectionStore& store, const Spawned& s, std::span<const uint8_t> blob) {
    World& world = GetWorld();
    const GhostTemplateLayout& layout = store.Collection().Layout(s.templateIndex);
    const auto& types = store.EntryTypes(s.templateIndex);
    const auto& filter = filters_[static_cast<size_t>(s.templateIndex)][s.predicted ? 1 : 0];
    const GhostSerializerState state{&map_};
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& entry = layout.Entries[i];
        const TypeIndex type = types[i];
        // What this connection is never sent keeps the client's own value.
        if (!filter[i] || type == kInvalidType) continue;
        const auto& f = entry.Serializer->Functions;
        if (!entry.IsBuffer) {
            // Null when the entity lacks it: one lookup instead of asking first.
            void* component = world.GetComponentData(s.entity, type, true);
            if (component == nullptr) continue;
            const uint8_t* record = blob.data() + entry.RecordOffset;
            // The same record is passed twice with a factor of 0, because the ghost takes on one
            // snapshot's state, not a blend of two.
            f.CopyFromSnapshot(state, component, 0.0f, 0, record, record);
            if (entry.EnabledIndex >= 0)
                world.SetEnabled(s.entity, type, blob[GhostBlob::EnabledOffset(layout) + static_cast<size_t>(entry.EnabledIndex)] != 0);
            continue;
        }
        if (!world.HasComponent(s.entity, type)) continue;
        const size_t at = GhostBlob::BufferOffset(layout, blob, entry.BufferIndex);
        const uint32_t count = GhostBlob::BufferCount(layout, blob, entry.BufferIndex);
        // An element's size in memory and its size in the snapshot are separate: the first steps
        // through the buffer, the second through the blob.
        const auto elementSize = static_cast<uint32_t>(entry.Serializer->ComponentSize);
        const auto recordSize = static_cast<size_t>(entry.Serializer->SnapshotSize);
        BufferHeader* header = world.GetBufferHeader(s.entity, type);
        // Room for all elements must exist before the memset and the loop write straight into the
        // storage. The old contents are replaced, not merged, and a count of 0 leaves the buffer
        // empty.
        BufferHeader::Reserve(header, static_cast<int32_t>(count), elementSize);
        // Elements start from zero: their unreplicated fields have no other value to keep.
        std::memset(header->Data(), 0, size_t{count} * elementSize);
        header->Length = static_cast<int32_t>(count);
        for (uint32_t k = 0; k < count; ++k) {
            // The records start 4 bytes after the buffer's offset. With 12-byte records, element 2
            // is read from at + 28.
            const uint8_t* record = blob.data() + at + 4 + k * recordSize;
            f.CopyFromSnapshot(state, header->Data() + size_t{k} * elementSize, 0.0f, 0, record, record);
        }
    }
}

// Notes where the ghost's data lies and at which version it was written, for UntouchedSinceApplied
// to compare with. It must run right after ApplyBlob, in the same update.
void GhostReceiveSystem::RememberApplied(GhostCollectionStore& store, Spawned& s) {
    World& world = GetWorld();
    const EntityRecord* record = world.Record(s.entity);
    // Null means nothing is remembered. It is set to the real chunk only at the very end, so each
    // early return leaves a ghost that will be applied again.
    s.appliedChunk = nullptr;
    s.appliedVersion = world.GlobalSystemVersion();
    s.appliedSlotCount = 0;
    if (record == nullptr || record->Where == nullptr) return;
    const auto& types = store.EntryTypes(s.templateIndex);
    const auto& filter = filters_[static_cast<size_t>(s.templateIndex)][s.predicted ? 1 : 0];
    for (size_t i = 0; i < types.size(); ++i) {
        // The same filter as in ApplyBlob: only components that snapshots write are watched, so
        // game code may change the others without causing a new application.
        if (!filter[i] || types[i] == kInvalidType) continue;
        const int slot = record->Where->Owner->SlotOf(types[i]);
        if (slot < 0) continue;
        // Kept inside the entry so the check each frame touches no other memory; a template
        // with more components than that is simply applied every frame.
        if (s.appliedSlotCount == s.appliedSlots.size()) return;
        s.appliedSlots[s.appliedSlotCount++] = static_cast<int16_t>(slot);
    }
    s.appliedChunk = record->Where;
}

bool GhostReceiveSystem::UntouchedSinceApplied(const Spawned& s) const {
    const World& world = GetWorld();
    const EntityRecord* record = world.Record(s.entity);
    // A ghost that has moved to another chunk has had its components changed, and the remembered
    // slots apply only to the old chunk.
    if (record == nullptr || record->Where == nullptr || record->Where != s.appliedChunk) return false;
    // This update's own writes (to chunk-mates) carry the current version; anyone else's a
    // different one.
    const uint32_t now = world.GlobalSystemVersion();
    for (uint32_t k = 0; k < s.appliedSlotCount; ++k) {
        const uint32_t version = record->Where->ChangeVersions[static_cast<size_t>(s.appliedSlots[k])];
        if (version != s.appliedVersion && version != now) return false;
    }
    // A reference whose target has spawned or gone since resolves differently now.
    if (s.references.overflowed) return false;
    // Recording must be off here, or these lookups would add themselves to a list. A reference
    // that was Null when applied differs as soon as its target has spawned.
    for (uint32_t k = 0; k < s.references.count; ++k)
        if (map_.FindSpawnedGhost(s.references.ghosts[k]) != s.references.entities[k]) return false;
    return true;
}

// Copies the ghost's components as they stand just after a snapshot was applied, so a later
// rollback can return to that state without reading the snapshot again.
void GhostReceiveSystem::Backup(GhostCollectionStore& store, Spawned& s) {
    World& world = GetWorld();
    const GhostTemplateLayout& layout = store.Collection().Layout(s.templateIndex);
    const auto& types = store.EntryTypes(s.templateIndex);
    s.backup.clear();
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& entry = layout.Entries[i];
        if (entry.IsBuffer) continue;
        const auto size = static_cast<size_t>(entry.Serializer->ComponentSize);
        const size_t at = s.backup.size();
        // Every entry that is not a buffer takes its space, even when the entity lacks the
        // component, which leaves zeros. RestoreFromBackup finds its data by adding up the same
        // sizes: components of 12, 4 and 8 bytes lie at 0, 12 and 16.
        s.backup.resize(at + size, 0);
        const void* component = types[i] == kInvalidType ? nullptr : world.GetComponentData(s.entity, types[i], false);
        if (component != nullptr && size > 0) std::memcpy(s.backup.data() + at, component, size);
    }
}

void GhostReceiveSystem::RestoreFromBackup(GhostCollectionStore& store, const Spawned& s) {
    World& world = GetWorld();
    const GhostTemplateLayout& layout = store.Collection().Layout(s.templateIndex);
    const auto& types = store.EntryTypes(s.templateIndex);
    // Index 1 is the predicted filter; only predicted ghosts are backed up and restored.
    const auto& filter = filters_[static_cast<size_t>(s.templateIndex)][1];
    size_t at = 0;
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& entry = layout.Entries[i];
        if (entry.IsBuffer) continue;
        const auto size = static_cast<size_t>(entry.Serializer->ComponentSize);
        if (filter[i] && types[i] != kInvalidType && size > 0 && at + size <= s.backup.size()) {
            if (void* component = world.GetComponentData(s.entity, types[i], true))
                entry.Serializer->Functions.RestoreFromBackup(component, s.backup.data() + at);
        }
        // Advances for skipped entries too, to stay in step with the layout Backup wrote.
        at += size;
    }
}

NetworkTick GhostReceiveSystem::ShownTick() const {
    // The earlier of the two newest snapshots applied (the newest while there is only one).
    const NetworkTick newest = client_->NewestSnapshotTick();
    const uint64_t received = client_->ReceivedMask();
    // Bit n of the mask stands for the snapshot n ticks before the newest. With newest 500 and
    // bits 0 and 3 set, the result is 497. The limit of 64 keeps the shift within the width of the
    // mask.
    for (uint32_t back = 1; newest.IsValid() && back < GhostSnapshotLimits::HistoryLength && back < 64; ++back)
        if ((received >> back) & 1u) return newest - back;
    return newest;
}

// Brings the ghosts to the snapshot state they should show, in two passes: the first applies data
// that is new or was overwritten, the second rolls predicted ghosts back together. Interpolated
// ghosts follow the shown tick, predicted ones their newest snapshot.
void GhostReceiveSystem::Apply(GhostCollectionStore& store) {
    World& world = GetWorld();
    const NetworkTick predictedTick = world.GetSingleton<NetworkTime>().ServerTick;
    const NetworkTick shown = ShownTick();
    bool anyNew = false;
    for (Spawned& s : spawned_) {
        const GhostSnapshotClient::Ghost* g = client_->Find(s.id.GhostId);
        // Whether the newest data is held, without touching the history.
        if (g == nullptr || (g->heldMask & 1u) == 0 || !world.Exists(s.entity)) continue;
        if (s.predicted && thinClient_) {
            // Nor does it predict: its own ghosts simply hold the server's newest state, applied
            // again when a ghost it refers to has spawned or gone since (a player's character
            // often lands a snapshot after the player that names it, and an unchanged player is
            // not sent again).
            if (g->newestTick == s.appliedTick && UntouchedSinceApplied(s)) continue;
            // Emptied first, so the list holds only the references of this application. Recording
            // is switched off again straight after, since the map is shared by all ghosts.
            s.references = {};
            map_.Record(&s.references);
            ApplyBlob(store, s, *g->Newest());
            map_.Record(nullptr);
            s.appliedTick = g->newestTick;
            RememberApplied(store, s);
            continue;
        }
        if (s.predicted) {
            // A predicted ghost is expected to differ from its snapshot, as prediction has moved
            // it on, so only a newer tick counts and later writes are not checked.
            if (g->newestTick == s.appliedTick) continue;
            ApplyBlob(store, s, *g->Newest());
            s.appliedTick = g->newestTick;
            Backup(store, s);
            // Both ticks are equal because the entity now stands exactly at the snapshot; the
            // second pass sees this and does not restore it from the backup it just made.
            world.SetComponent(s.entity, PredictedGhost{s.appliedTick, s.appliedTick});
            anyNew = true;
            continue;
        }
        // The ghost as it was at the shown tick (its newest data while it has none that old).
        NetworkTick tick = g->HeldAtOrBefore(shown);
        if (!tick.IsValid()) tick = g->newestTick;
        // The same data again changes nothing unless something wrote over it meanwhile.
        if (tick == s.appliedTick && UntouchedSinceApplied(s)) continue;
        s.references = {};
        map_.Record(&s.references);
        ApplyBlob(store, s, *g->At(tick));
        map_.Record(nullptr);
        s.appliedTick = tick;
        RememberApplied(store, s);
    }
    // Commands carry the distance from their tick to this one: lag compensation rewinds to it.
    if (shown.IsValid()) {
        auto& time = world.GetSingletonRW<NetworkTime>();
        time.InterpolationTick = shown;
        // Zero because interpolated ghosts stand on a received snapshot and not between two.
        time.InterpolationTickFraction = 0.0f;
    }
    // With no new predicted data the prediction simply continues from where it stands, and the
    // rollback tick stays invalid.
    if (!anyNew || !predictedTick.IsValid()) return;

    // Every predicted ghost goes back to its last snapshot, so that they are re-simulated
    // together; ghosts whose snapshot is too old to re-simulate from keep their state.
    NetworkTick from;
    for (Spawned& s : spawned_) {
        if (!s.predicted || !s.appliedTick.IsValid() || !world.Exists(s.entity)) continue;
        const int32_t behind = predictedTick.TicksSince(s.appliedTick);
        if (behind > MaxRollbackTicks) continue;
        PredictedGhost& p = world.GetComponentRW<PredictedGhost>(s.entity);
        // Differing ticks mean the ghost has been simulated past its snapshot, so its state has to
        // be wound back first.
        if (p.PredictedTick != s.appliedTick) {
            RestoreFromBackup(store, s);
            p.PredictedTick = s.appliedTick;
        }
        // The oldest tick among the ghosts wins. With ghosts applied at 110 and 113 and a
        // predicted tick of 120, the re-run starts from 110, and the second ghost joins in after
        // 113.
        if (!from.IsValid() || from.IsNewerThan(s.appliedTick)) from = s.appliedTick;
    }
    world.SetSingleton(PredictionRollback{from});
}

// Acknowledges the newest snapshot together with the mask of earlier ones. Because each ack
// repeats that history, a lost one is made up for by the next, and unreliable sending is enough.
void GhostReceiveSystem::SendAck(NetworkStream& stream, NetworkStream::Connection& connection) {
    const NetworkTick newest = client_->NewestSnapshotTick();
    if (!newest.IsValid()) return;
    const GhostSnapshotAck ack{newest, client_->ReceivedMask()};
    stream.SendUnreliable(connection, ack.Encode());
}

}  // namespace bm
