// Server snapshot building: history, acknowledgements, baselines, priority and budget.
#include "engine/net/GhostSnapshotServer.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/SmallRuns.h"
#include "engine/net/NetworkProtocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bm {

namespace {
constexpr size_t kHistory = GhostSnapshotLimits::HistoryLength;

bool TestBit(const std::vector<uint64_t>& bits, int32_t ghostId) {
    const auto i = static_cast<size_t>(ghostId - 1);
    return ((bits[i / 64] >> (i % 64)) & 1u) != 0;
}
void SetBit(std::vector<uint64_t>& bits, int32_t ghostId, bool on) {
    const auto i = static_cast<size_t>(ghostId - 1);
    const uint64_t mask = uint64_t{1} << (i % 64);
    bits[i / 64] = on ? bits[i / 64] | mask : bits[i / 64] & ~mask;
}
size_t BitWords(size_t ghostCount) { return (ghostCount + 63) / 64; }
}  // namespace

GhostSnapshotServer::GhostSnapshotServer(const GhostCollection& collection) : collection_(collection) {
    SyncWithCollection();
}

void GhostSnapshotServer::SyncWithCollection() {
    if (collectionHash_ == collection_.Hash() && filters_.size() == static_cast<size_t>(collection_.Count())) return;
    collectionHash_ = collection_.Hash();
    Invalidate();
    filters_ = BuildGhostSendFilters(collection_);
    zeroBlobs_.clear();
    for (int t = 0; t < collection_.Count(); ++t) zeroBlobs_.push_back(ZeroGhostBlob(collection_.Layout(t)));
    // Blobs captured under the old layouts cannot be read with the new ones: every ghost starts
    // again from a full record.
    for (Ghost& g : ghosts_) {
        for (HistorySlot& slot : g.history) {
            slot.tick = NetworkTick();
            slot.blob.clear();
        }
        g.lastCaptured = NetworkTick();
    }
    for (Spot& spot : spots_) spot.captured = 0;
    for (SharedEncoding& shared : sharedEncodings_) shared.state.store(0, std::memory_order_relaxed);
    for (Connection& c : connections_) {
        for (ConnectionGhost& cg : c.ghosts)
            for (NetworkTick& t : cg.acked) t = NetworkTick();
        std::fill(c.current.begin(), c.current.end(), 0);
        for (SentSnapshot& sent : c.sent) {
            sent.settled = true;
            sent.ghosts.clear();
            sent.despawns.clear();
        }
        c.unsettled = 0;
    }
}

GhostReference GhostSnapshotServer::Spawn(int templateIndex, int32_t ownerNetworkId, NetworkTick spawnTick) {
    SyncWithCollection();
    if (templateIndex < 0 || templateIndex >= collection_.Count() ||
        (freeIds_.empty() && static_cast<int32_t>(ghosts_.size()) >= GhostSnapshotLimits::MaxGhostId)) {
        Log::Error("[Ghost] Cannot spawn a ghost of template {0}", templateIndex);
        return {};
    }
    int32_t id = 0;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        // Each connection grows its tables when it next looks (ApplyLog).
        ghosts_.emplace_back();
        spots_.emplace_back();
        places_.emplace_back();
        sharedEncodings_.resize(ghosts_.size() * 2);
        id = static_cast<int32_t>(ghosts_.size());
    }
    ForgetSharedEncodings(id);
    Invalidate();
    Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
    g.alive = true;
    g.templateIndex = templateIndex;
    g.owner = ownerNetworkId;
    g.spawnTick = spawnTick.SerializedData();
    Spot& spot = spots_[static_cast<size_t>(id - 1)];
    spot = Spot{};
    spot.owner = ownerNetworkId;
    spot.alive = true;
    spot.spawnTick = g.spawnTick;
    places_[static_cast<size_t>(id - 1)] = Place{};
    g.history.assign(kHistory, HistorySlot{});
    g.lastCaptured = g.lastChanged = NetworkTick();
    g.pendingDespawns = 0;
    g.liveIndex = live_.size();
    live_.push_back(id);
    if (ownerNetworkId != 0) {
        const auto at = std::lower_bound(ownedIds_.begin(), ownedIds_.end(), id, [&](int32_t a, int32_t b) { return OwnedBefore(a, b); });
        ownedIds_.insert(at, id);
    }
    // A reused id's entries in every connection's tables were cleared when that connection took
    // in its despawn, which it did before the id was free.
    return {id, spawnTick.SerializedData()};
}

void GhostSnapshotServer::Despawn(int32_t ghostId) {
    if (!IsAlive(ghostId)) return;
    Invalidate();
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    if (g.owner != 0) {
        const auto at = std::lower_bound(ownedIds_.begin(), ownedIds_.end(), ghostId,
                                         [&](int32_t a, int32_t b) { return OwnedBefore(a, b); });
        if (at != ownedIds_.end() && *at == ghostId) ownedIds_.erase(at);
    }
    g.alive = false;
    spots_[static_cast<size_t>(ghostId - 1)].alive = false;
    g.history.clear();
    g.history.shrink_to_fit();
    const int32_t moved = live_.back();
    live_[g.liveIndex] = moved;
    ghosts_[static_cast<size_t>(moved - 1)].liveIndex = g.liveIndex;
    live_.pop_back();
    // Every connection holds the id until it has taken the despawn in (ApplyLog, on its own job)
    // and, if its client was sent the ghost, until that client has acknowledged it.
    g.pendingDespawns = static_cast<int>(connections_.size());
    if (g.pendingDespawns == 0) {
        freeIds_.push_back(ghostId);
    } else {
        log_.push_back({ghostId, g.spawnTick});
    }
}

void GhostSnapshotServer::ApplyLog(Connection& c, Released& released) {
    if (c.ghosts.size() < ghosts_.size()) {
        c.ghosts.resize(ghosts_.size());
        c.waits.resize(ghosts_.size());
        c.current.resize(BitWords(ghosts_.size()), 0);
        c.leaving.resize(BitWords(ghosts_.size()), 0);
    }
    for (size_t i = static_cast<size_t>(c.logApplied - logBase_); i < log_.size(); ++i) {
        const DespawnLogEntry& d = log_[i];
        ConnectionGhost& cg = c.ghosts[static_cast<size_t>(d.ghostId - 1)];
        if (cg.everSent) {
            c.despawns.push_back({d.ghostId, d.spawnTick, {}});
        } else if (!TestBit(c.leaving, d.ghostId)) {
            released.push_back(d.ghostId);
        }
        // Else it is already leaving this client for being out of its interest: that despawn
        // now holds the id.
        RemoveFromScope(c, d.ghostId);
        cg = ConnectionGhost{};
        c.waits[static_cast<size_t>(d.ghostId - 1)] = ConnectionGhostWait{};
        SetBit(c.current, d.ghostId, false);
        SetBit(c.leaving, d.ghostId, false);
    }
    c.logApplied = logBase_ + log_.size();
}

void GhostSnapshotServer::TrimLog() {
    if (log_.empty()) return;
    uint64_t oldest = logBase_ + log_.size();
    for (const Connection& c : connections_) oldest = std::min(oldest, c.logApplied);
    if (oldest == logBase_) return;
    log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(oldest - logBase_));
    logBase_ = oldest;
}

void GhostSnapshotServer::ForgetDespawn(int32_t ghostId) {
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    if (--g.pendingDespawns == 0 && !g.alive) freeIds_.push_back(ghostId);
}

bool GhostSnapshotServer::IsAlive(int32_t ghostId) const {
    return ghostId >= 1 && ghostId <= static_cast<int32_t>(ghosts_.size()) && ghosts_[static_cast<size_t>(ghostId - 1)].alive;
}

int32_t GhostSnapshotServer::OwnerOf(int32_t ghostId) const {
    return IsAlive(ghostId) ? ghosts_[static_cast<size_t>(ghostId - 1)].owner : 0;
}

void GhostSnapshotServer::SetPosition(int32_t ghostId, float3 position) {
    if (!IsAlive(ghostId)) return;
    Invalidate();
    Spot& spot = spots_[static_cast<size_t>(ghostId - 1)];
    spot.position = position;
    spot.hasPosition = true;
    places_[static_cast<size_t>(ghostId - 1)] = {position, spot.owner};
}

void GhostSnapshotServer::Capture(int32_t ghostId, NetworkTick tick, const GhostCaptureView& view,
                                  const GhostSerializerState& state) {
    SyncWithCollection();
    if (!IsAlive(ghostId) || !tick.IsValid()) return;
    Invalidate();
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    const GhostTemplateLayout& layout = collection_.Layout(g.templateIndex);
    // Built apart and then compared with the capture before, which may share the slot.
    thread_local HistorySlot fresh;
    HistorySlot& slot = fresh;
    size_t size = GhostBlob::BuffersOffset(layout);
    for (const GhostLayoutEntry& e : layout.Entries) {
        if (!e.IsBuffer) continue;
        const uint32_t n = std::min<uint32_t>(view.BufferLengths[static_cast<size_t>(e.BufferIndex)],
                                              GhostSnapshotLimits::MaxBufferElements);
        size += 4 + n * static_cast<size_t>(e.Serializer->SnapshotSize);
    }
    slot.blob.assign(size, 0);
    size_t bufferAt = GhostBlob::BuffersOffset(layout);
    for (size_t i = 0; i < layout.Entries.size(); ++i) {
        const GhostLayoutEntry& e = layout.Entries[i];
        const void* component = view.Components[i];
        if (!e.IsBuffer) {
            if (component) e.Serializer->Functions.CopyToSnapshot(state, slot.blob.data() + e.RecordOffset, component);
            if (e.EnabledIndex >= 0)
                slot.blob[GhostBlob::EnabledOffset(layout) + static_cast<size_t>(e.EnabledIndex)] =
                    view.Enabled[static_cast<size_t>(e.EnabledIndex)] != 0;
            continue;
        }
        // Buffers longer than the limit replicate their first elements only.
        const uint32_t n = std::min<uint32_t>(view.BufferLengths[static_cast<size_t>(e.BufferIndex)],
                                              GhostSnapshotLimits::MaxBufferElements);
        std::memcpy(slot.blob.data() + bufferAt, &n, 4);
        const auto componentSize = static_cast<size_t>(e.Serializer->ComponentSize);
        const auto recordSize = static_cast<size_t>(e.Serializer->SnapshotSize);
        for (uint32_t k = 0; k < n; ++k) {
            e.Serializer->Functions.CopyToSnapshot(state, slot.blob.data() + bufferAt + 4 + k * recordSize,
                                                   static_cast<const uint8_t*>(component) + k * componentSize);
        }
        bufferAt += 4 + n * recordSize;
    }
    const HistorySlot* previous = Find(g, g.lastCaptured);
    if (previous == nullptr || previous->blob != fresh.blob) g.lastChanged = tick;
    if (!g.lastCaptured.IsValid() || tick.IsNewerThan(g.lastCaptured)) g.lastCaptured = tick;
    HistorySlot& stored = g.history[GhostHistorySlot(tick)];
    stored.tick = tick;
    stored.blob.swap(fresh.blob);
    ForgetSharedEncodings(ghostId);
    Spot& spot = spots_[static_cast<size_t>(ghostId - 1)];
    spot.captured = tick.SerializedData();
    spot.lastChanged = g.lastChanged;
}

void GhostSnapshotServer::AddConnection(int32_t networkId) {
    if (FindConnection(networkId)) return;
    Connection c;
    c.networkId = networkId;
    c.ghosts.resize(ghosts_.size());
    c.waits.resize(ghosts_.size());
    c.current.resize(BitWords(ghosts_.size()), 0);
    c.leaving.resize(BitWords(ghosts_.size()), 0);
    c.sent.resize(kHistory);
    c.scanCountdown = static_cast<int>(static_cast<uint32_t>(networkId) % InterestCheckInterval);
    c.logApplied = logBase_ + log_.size();
    connectionIndex_.Set(networkId, static_cast<uint32_t>(connections_.size()));
    connections_.push_back(std::move(c));
}

void GhostSnapshotServer::RemoveConnection(int32_t networkId) {
    Connection* c = FindConnection(networkId);
    if (c == nullptr) return;
    // Nobody waits for this connection's acknowledgements any more. Only despawns of dead ghosts
    // hold an id; a live ghost's left the interest.
    thread_local Released released;
    released.clear();
    ApplyLog(*c, released);
    for (const Despawned& d : c->despawns)
        if (!IsAlive(d.ghostId)) released.push_back(d.ghostId);
    std::erase_if(connections_, [&](const Connection& other) { return other.networkId == networkId; });
    connectionIndex_.Clear();
    for (size_t i = 0; i < connections_.size(); ++i) connectionIndex_.Set(connections_[i].networkId, static_cast<uint32_t>(i));
    for (const int32_t id : released) ForgetDespawn(id);
    TrimLog();
}

GhostSnapshotServer::Connection* GhostSnapshotServer::FindConnection(int32_t networkId) {
    const uint32_t at = connectionIndex_.Find(networkId);
    return at == GhostIdIndex::None ? nullptr : &connections_[at];
}

void GhostSnapshotServer::ForgetChanged(Connection& c, std::vector<int32_t>& woke) {
    woke.clear();
    const auto wake = [&](size_t word, uint64_t bits) {
        for (; bits != 0; bits &= bits - 1)
            woke.push_back(static_cast<int32_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)) + 1));
    };
    if (changes_.empty() || c.currentVersion == changes_.back().version) return;
    // The sets the connection has not seen, oldest first. They must follow on from what it has
    // (or be the tick it saw, recorded again), else what changed in the gap is unknown and
    // nothing is taken as held.
    size_t first = changes_.size();
    while (first > 0 && changes_[first - 1].version > c.currentVersion) --first;
    const ChangeSet& oldest = changes_[first];
    const bool follows = c.currentThrough.IsValid() && !c.currentThrough.IsNewerThan(changes_.back().to) &&
                         (oldest.to == c.currentThrough ||
                          (oldest.from.IsValid() && !oldest.from.IsNewerThan(c.currentThrough)));
    if (!follows) {
        for (size_t w = 0; w < c.current.size(); ++w) wake(w, c.current[w]);
        std::fill(c.current.begin(), c.current.end(), 0);
    } else {
        for (size_t k = first; k < changes_.size(); ++k) {
            const std::vector<uint64_t>& bits = changes_[k].bits;
            const size_t words = std::min(bits.size(), c.current.size());
            for (size_t w = 0; w < words; ++w) {
                wake(w, c.current[w] & bits[w]);
                c.current[w] &= ~bits[w];
            }
        }
    }
    c.currentThrough = changes_.back().to;
    c.currentVersion = changes_.back().version;
}

void GhostSnapshotServer::AddToScope(Connection& c, int32_t ghostId) {
    ConnectionGhost& cg = c.ghosts[static_cast<size_t>(ghostId - 1)];
    if (cg.scopeIndex >= 0) return;
    cg.scopeIndex = static_cast<int32_t>(c.inScope.size());
    c.inScope.push_back(ghostId);
}

void GhostSnapshotServer::RemoveFromScope(Connection& c, int32_t ghostId) {
    ConnectionGhost& cg = c.ghosts[static_cast<size_t>(ghostId - 1)];
    if (cg.scopeIndex < 0) return;
    const int32_t moved = c.inScope.back();
    c.inScope[static_cast<size_t>(cg.scopeIndex)] = moved;
    c.ghosts[static_cast<size_t>(moved - 1)].scopeIndex = cg.scopeIndex;
    c.inScope.pop_back();
    cg.scopeIndex = -1;
}

void GhostSnapshotServer::DespawnOutOfInterest(Connection& c, float3 viewer) {
    const float radiusSquared = interest_.Radius * interest_.Radius;
    for (size_t i = c.inScope.size(); i-- > 0;) {
        const int32_t id = c.inScope[i];
        const Place& g = places_[static_cast<size_t>(id - 1)];
        if (g.key == Place::kNone || (g.key != 0 && g.key == c.networkId)) continue;
        const float3 d = g.position - viewer;
        if (!(glm::dot(d, d) > radiusSquared)) continue;
        RemoveFromScope(c, id);
        c.ghosts[static_cast<size_t>(id - 1)] = ConnectionGhost{};
        c.waits[static_cast<size_t>(id - 1)] = ConnectionGhostWait{};
        SetBit(c.current, id, false);
        SetBit(c.leaving, id, true);
        c.despawns.push_back({id, ghosts_[static_cast<size_t>(id - 1)].spawnTick, {}});
    }
}

const GhostSnapshotServer::InterestGrid& GhostSnapshotServer::GridFor(NetworkTick tick, bool onWorkers) {
    if (gridTick_.load(std::memory_order_acquire) != tick.SerializedData()) {
        const std::lock_guard lock(gridMutex_);
        if (gridTick_.load(std::memory_order_relaxed) != tick.SerializedData()) {
            BuildGrid(tick, onWorkers);
            gridTick_.store(tick.SerializedData(), std::memory_order_release);
        }
    }
    return grid_;
}

void GhostSnapshotServer::BuildGrid(NetworkTick tick, bool onWorkers) {
    InterestGrid& grid = grid_;
    grid.ownedEverywhere.clear();
    grid.owned.clear();
    const bool spatial = interest_.Radius > 0.0f && std::isfinite(interest_.Radius);
    // What changed since the last grid's tick; a grid built again for the same tick (something
    // was captured or moved after the first) records again from where that tick's set began.
    // Going back in time, nothing before is known.
    if (!changes_.empty() && changes_.back().to == tick) {
        // Ghosts first seen by the earlier grid of this tick stay in its `added`.
        changes_.back().bits.assign(BitWords(ghosts_.size()), 0);
    } else {
        if (!changes_.empty() && !tick.IsNewerThan(changes_.back().to)) changes_.clear();
        if (changes_.size() >= kHistory) changes_.erase(changes_.begin());
        ChangeSet next;
        next.from = changes_.empty() ? NetworkTick() : changes_.back().to;
        next.to = tick;
        next.bits.assign(BitWords(ghosts_.size()), 0);
        changes_.push_back(std::move(next));
    }
    ChangeSet& changed = changes_.back();
    changed.version = ++changesVersion_;
    // The ghosts in runs of ids, each a part of whole words of the change bits: on the workers a
    // part per worker (of a few hundred ghosts at least), else one. Each part lists its own in id
    // order, and the lists are joined in part order: the same grid whatever the parts.
    const size_t words = BitWords(spots_.size());
    size_t partCount = 1;
    if (onWorkers) {
        constexpr size_t kPartWords = 8;
        partCount = std::clamp<size_t>(words / kPartWords, 1, static_cast<size_t>(std::max(1, Jobs::WorkerCount())));
    }
    if (gridParts_.size() < partCount) gridParts_.resize(partCount);
    const auto forEachPart = [&](const auto& work) {
        if (partCount == 1) {
            work(gridParts_[0], size_t{0});
            return;
        }
        Jobs::ScheduleParallelFor(static_cast<int>(partCount), 1, [&](int begin, int end) {
            for (int k = begin; k < end; ++k) work(gridParts_[static_cast<size_t>(k)], static_cast<size_t>(k));
        }).Complete();
    };
    enum : uint8_t { kOut, kPlaced, kEverywhere };
    gridKind_.resize(spots_.size());
    // In id order, from the compact spots alone (the records are scattered and were last written
    // on other cores): the counting sort below then leaves each cell in id order too.
    forEachPart([&](GridPart& part, size_t k) {
        part.begin = std::min(spots_.size(), words * k / partCount * 64);
        part.end = std::min(spots_.size(), words * (k + 1) / partCount * 64);
        part.placed.clear();
        part.everywhere.clear();
        part.added.clear();
        part.any = false;
        for (size_t slot = part.begin; slot < part.end; ++slot) {
            Spot& g = spots_[slot];
            gridKind_[slot] = kOut;
            if (!g.alive) continue;
            const auto id = static_cast<int32_t>(slot + 1);
            if (!changed.from.IsValid() || g.lastChanged.IsNewerThan(changed.from)) SetBit(changed.bits, id, true);
            // Captured for this tick: its last capture was, or (ticks captured out of order) its
            // history still holds the tick.
            if (g.captured != tick.SerializedData() && !Find(ghosts_[slot], tick)) continue;
            if (!g.gridded) {
                g.gridded = true;
                part.added.push_back(id);
            }
            const GridEntry e{id, g.owner, g.position, g.hasPosition};
            // A position far outside any map (or not finite) has no cell; the distance test still
            // judges it.
            constexpr float kGridLimit = 1e7f;
            if (!spatial || !g.hasPosition || !(std::abs(g.position.x) < kGridLimit) || !(std::abs(g.position.z) < kGridLimit)) {
                part.everywhere.push_back(e);
                gridKind_[slot] = kEverywhere;
                continue;
            }
            part.placed.push_back(e);
            gridKind_[slot] = kPlaced;
            part.minX = part.any ? std::min(part.minX, g.position.x) : g.position.x;
            part.maxX = part.any ? std::max(part.maxX, g.position.x) : g.position.x;
            part.minZ = part.any ? std::min(part.minZ, g.position.z) : g.position.z;
            part.maxZ = part.any ? std::max(part.maxZ, g.position.z) : g.position.z;
            part.any = true;
        }
    });
    // Joined in id order, the bounds as one walk over every ghost would find them (of equal
    // values the first).
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    bool any = false;
    size_t placedCount = 0, everywhereCount = 0;
    for (size_t k = 0; k < partCount; ++k) {
        GridPart& part = gridParts_[k];
        changed.added.insert(changed.added.end(), part.added.begin(), part.added.end());
        part.everywhereAt = everywhereCount;
        everywhereCount += part.everywhere.size();
        placedCount += part.placed.size();
        if (!part.any) continue;
        minX = any ? std::min(minX, part.minX) : part.minX;
        maxX = any ? std::max(maxX, part.maxX) : part.maxX;
        minZ = any ? std::min(minZ, part.minZ) : part.minZ;
        maxZ = any ? std::max(maxZ, part.maxZ) : part.maxZ;
        any = true;
    }
    grid.originX = minX;
    grid.originZ = minZ;
    grid.cellSize = spatial ? interest_.Radius * 0.25f : 1.0f;
    // Ghosts spread far beyond the radius get coarser cells rather than a huge table.
    constexpr double kMaxCells = 1 << 16;
    const auto cellsAlong = [&](float extent) { return static_cast<double>(extent) / grid.cellSize + 1.0; };
    while (cellsAlong(maxX - minX) * cellsAlong(maxZ - minZ) > kMaxCells) grid.cellSize *= 2.0f;
    grid.cellsX = any ? static_cast<int>(cellsAlong(maxX - minX)) : 0;
    grid.cellsZ = any ? static_cast<int>(cellsAlong(maxZ - minZ)) : 0;
    const auto cellOf = [&](const GridEntry& e) {
        const int x = std::clamp(static_cast<int>((e.position.x - grid.originX) / grid.cellSize), 0, grid.cellsX - 1);
        const int z = std::clamp(static_cast<int>((e.position.z - grid.originZ) / grid.cellSize), 0, grid.cellsZ - 1);
        return static_cast<uint32_t>(static_cast<size_t>(z) * static_cast<size_t>(grid.cellsX) + static_cast<size_t>(x));
    };
    // Counting sort of the placed ghosts by cell, each part counting its own per cell; with many
    // cells the counts would outweigh the ghosts, and the first part counts and places them all.
    const size_t cellCount = static_cast<size_t>(grid.cellsX) * static_cast<size_t>(grid.cellsZ);
    const bool sortInParts = cellCount * partCount <= (size_t{1} << 15);
    grid.at.resize(ghosts_.size());
    // The owned ones by owner, from the ids kept in that order as ghosts come and go: each part
    // takes a run of them.
    forEachPart([&](GridPart& part, size_t k) {
        std::fill(grid.at.begin() + static_cast<std::ptrdiff_t>(part.begin), grid.at.begin() + static_cast<std::ptrdiff_t>(part.end), -1);
        part.cells.resize(part.placed.size());
        if (sortInParts) part.next.assign(cellCount, 0);
        for (size_t i = 0; i < part.placed.size(); ++i) {
            const uint32_t cell = cellOf(part.placed[i]);
            part.cells[i] = cell;
            if (sortInParts) ++part.next[cell];
        }
        part.ownedBegin = ownedIds_.size() * k / partCount;
        part.ownedEnd = ownedIds_.size() * (k + 1) / partCount;
        part.ownedAt = part.ownedEverywhereAt = 0;
        for (size_t i = part.ownedBegin; i < part.ownedEnd; ++i) {
            const uint8_t kind = gridKind_[static_cast<size_t>(ownedIds_[i] - 1)];
            part.ownedAt += kind == kPlaced;
            part.ownedEverywhereAt += kind == kEverywhere;
        }
    });
    // Where each cell starts, and each part's first place in it: after the parts before.
    const size_t sorters = sortInParts ? partCount : 1;
    if (!sortInParts) {
        std::vector<uint32_t>& next = gridParts_[0].next;
        next.assign(cellCount, 0);
        for (size_t k = 0; k < partCount; ++k)
            for (const uint32_t cell : gridParts_[k].cells) ++next[cell];
    }
    grid.cellStart.resize(cellCount + 1);
    uint32_t placedAt = 0;
    for (size_t cell = 0; cell < cellCount; ++cell) {
        grid.cellStart[cell] = placedAt;
        for (size_t k = 0; k < sorters; ++k) {
            uint32_t& next = gridParts_[k].next[cell];
            const uint32_t n = next;
            next = placedAt;
            placedAt += n;
        }
    }
    grid.cellStart[cellCount] = placedAt;
    size_t ownedCount = 0, ownedEverywhereCount = 0;
    for (size_t k = 0; k < partCount; ++k) {
        GridPart& part = gridParts_[k];
        const size_t owned = part.ownedAt, ownedEverywhere = part.ownedEverywhereAt;
        part.ownedAt = ownedCount;
        part.ownedEverywhereAt = ownedEverywhereCount;
        ownedCount += owned;
        ownedEverywhereCount += ownedEverywhere;
    }
    grid.placed.resize(placedCount);
    grid.everywhere.resize(everywhereCount);
    grid.placedLanes.Resize(placedCount);
    grid.everywhereLanes.Resize(everywhereCount);
    grid.owned.resize(ownedCount);
    grid.ownedEverywhere.resize(ownedEverywhereCount);
    // Each ghost to its place, and where it is, by ghost id, for the lookups.
    const auto place = [&](const GridPart& part, std::vector<uint32_t>& next) {
        for (size_t i = 0; i < part.placed.size(); ++i) {
            const uint32_t at = next[part.cells[i]]++;
            grid.placed[at] = part.placed[i];
            grid.placedLanes.Set(at, part.placed[i]);
            grid.at[static_cast<size_t>(part.placed[i].ghostId - 1)] = static_cast<int32_t>(at);
        }
    };
    forEachPart([&](GridPart& part, size_t k) {
        if (sortInParts) {
            place(part, part.next);
        } else if (k == 0) {
            for (size_t j = 0; j < partCount; ++j) place(gridParts_[j], part.next);
        }
        for (size_t i = 0; i < part.everywhere.size(); ++i) {
            const size_t at = part.everywhereAt + i;
            grid.everywhere[at] = part.everywhere[i];
            grid.everywhereLanes.Set(at, part.everywhere[i]);
            grid.at[static_cast<size_t>(part.everywhere[i].ghostId - 1)] = -2 - static_cast<int32_t>(at);
        }
        size_t owned = part.ownedAt, ownedEverywhere = part.ownedEverywhereAt;
        for (size_t i = part.ownedBegin; i < part.ownedEnd; ++i) {
            const int32_t id = ownedIds_[i];
            const uint8_t kind = gridKind_[static_cast<size_t>(id - 1)];
            if (kind == kOut) continue;
            const Spot& g = spots_[static_cast<size_t>(id - 1)];
            const GridEntry e{id, g.owner, g.position, g.hasPosition};
            if (kind == kPlaced) {
                grid.owned[owned++] = e;
            } else {
                grid.ownedEverywhere[ownedEverywhere++] = e;
            }
        }
    });
}

void GhostSnapshotServer::Acknowledge(int32_t networkId, NetworkTick newest, uint64_t receivedMask) {
    Connection* c = FindConnection(networkId);
    if (!c) return;
    thread_local Released released;
    released.clear();
    ApplyLog(*c, released);
    AcknowledgeConnection(*c, newest, receivedMask, released);
    for (const int32_t id : released) ForgetDespawn(id);
}

void GhostSnapshotServer::AcknowledgeConnection(Connection& c, NetworkTick newest, uint64_t receivedMask,
                                                Released& released) {
    if (!newest.IsValid()) return;
    if (!c.newestAck.IsValid() || newest.IsNewerThan(c.newestAck)) {
        const int32_t shift = c.newestAck.IsValid() ? newest.TicksSince(c.newestAck) : 64;
        c.ackMask = (shift >= 64 ? 0 : c.ackMask << shift) | receivedMask | 1u;
        c.newestAck = newest;
    } else {
        // An older acknowledgement that arrived late still adds what it knew.
        const int32_t back = c.newestAck.TicksSince(newest);
        if (back < 64) c.ackMask |= (receivedMask | 1u) << back;
    }
    // Only the snapshots still waiting, in slot order as ever.
    for (uint64_t waiting = c.unsettled; waiting != 0; waiting &= waiting - 1) {
        SentSnapshot& sent = c.sent[static_cast<size_t>(std::countr_zero(waiting))];
        if (IsAcked(c, sent.tick)) Settle(c, sent, released);
    }
}

void GhostSnapshotServer::Settle(Connection& c, SentSnapshot& sent, Released& released) {
    // The client holds each of these ghosts' data of this tick: a baseline for the next ones.
    for (const SentGhost& s : sent.ghosts) {
        // The compact spot rather than the record: a record is far larger and rarely in cache.
        const Spot& spot = spots_[static_cast<size_t>(s.ghostId - 1)];
        if (!spot.alive || spot.spawnTick != s.spawnTick) continue;
        ConnectionGhost& cg = c.ghosts[static_cast<size_t>(s.ghostId - 1)];
        // Sent before the client last dropped it: no baseline any more.
        if (!cg.everSent || !cg.firstSent.IsValid() || cg.firstSent.IsNewerThan(sent.tick)) continue;
        NetworkTick* acked = cg.acked;
        NetworkTick t = sent.tick;
        for (int i = 0; i < 3 && t.IsValid(); ++i) {
            if (acked[i] == t) break;
            if (!acked[i].IsValid() || t.IsNewerThan(acked[i])) std::swap(acked[i], t);
        }
        // Unchanged since that tick: the client holds it as it is now.
        SetBit(c.current, s.ghostId,
               acked[0].IsValid() && spot.lastChanged.IsValid() && !spot.lastChanged.IsNewerThan(acked[0]));
    }
    // And it has taken these ghosts away.
    for (const SentGhost& s : sent.despawns) {
        const auto it = std::find_if(c.despawns.begin(), c.despawns.end(), [&](const Despawned& d) {
            return d.ghostId == s.ghostId && d.spawnTick == s.spawnTick;
        });
        if (it == c.despawns.end()) continue;
        *it = c.despawns.back();
        c.despawns.pop_back();
        if (IsAlive(s.ghostId)) {
            // Out of interest and gone from the client: it may be sent whole again.
            if (ghosts_[static_cast<size_t>(s.ghostId - 1)].spawnTick == s.spawnTick) SetBit(c.leaving, s.ghostId, false);
        } else {
            released.push_back(s.ghostId);
        }
    }
    sent.settled = true;
    c.unsettled &= ~(uint64_t{1} << static_cast<size_t>(&sent - c.sent.data()));
    sent.ghosts.clear();
    sent.despawns.clear();
}

bool GhostSnapshotServer::IsAcked(const Connection& c, NetworkTick tick) const {
    if (!tick.IsValid() || !c.newestAck.IsValid() || tick.IsNewerThan(c.newestAck)) return false;
    const int32_t back = c.newestAck.TicksSince(tick);
    return back < 64 && ((c.ackMask >> back) & 1u) != 0;
}

const GhostSnapshotServer::HistorySlot* GhostSnapshotServer::Find(const Ghost& g, NetworkTick tick) const {
    if (!tick.IsValid() || g.history.empty()) return nullptr;
    const HistorySlot& s = g.history[GhostHistorySlot(tick)];
    return s.tick == tick ? &s : nullptr;
}

void GhostSnapshotServer::EncodeCache::Reset(size_t ghostCount) {
    for (const int32_t id : touched) indexById[static_cast<size_t>(id - 1)] = -1;
    touched.clear();
    indexById.resize(ghostCount, -1);
    ghosts.clear();
    bytes.clear();
}

const GhostSnapshotServer::EncodedGhost& GhostSnapshotServer::Encode(const Connection& c, NetworkTick tick,
                                                                     int32_t ghostId, size_t capacity,
                                                                     EncodeCache& cache) const {
    int32_t& index = cache.indexById[static_cast<size_t>(ghostId - 1)];
    if (index >= 0) return cache.ghosts[static_cast<size_t>(index)];
    const size_t requested = capacity;
    const Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    const ConnectionGhost& cg = c.ghosts[static_cast<size_t>(ghostId - 1)];
    const GhostTemplateLayout& layout = collection_.Layout(g.templateIndex);
    EncodedGhost e;

    // Baselines: the newest acknowledged ticks this ghost was sent in that history still
    // holds. A predicted baseline needs three; with fewer, the newest alone.
    const HistorySlot* baseSlot[3] = {};
    for (const NetworkTick& t : cg.acked) {
        if (e.found == 3) break;
        if (!tick.IsNewerThan(t)) continue;
        if (const HistorySlot* s = Find(g, t)) {
            e.base[e.found] = t;
            baseSlot[e.found++] = s;
        }
    }
    if (e.found == 2 || (!usePredicted_ && e.found > 1)) {
        e.found = 1;
        e.base[1] = e.base[2] = NetworkTick();
    }
    const bool isOwner = g.owner != 0 && g.owner == c.networkId;
    const std::vector<uint8_t>& filter = filters_[static_cast<size_t>(g.templateIndex)][isOwner ? 1 : 0];
    // Many connections code the same ghost against the same baselines in one tick (every client
    // that gets a new ghost, against nothing): the first to code it leaves its bits for the
    // others. One that finds it being coded, or coded against other baselines, codes its own.
    SharedEncoding* shared = nullptr;
    if (capacity <= kSharedEncodingCapacity) {
        SharedEncoding& entry = sharedEncodings_[static_cast<size_t>(ghostId - 1) * 2 + (isOwner ? 1 : 0)];
        const uint64_t mine = uint64_t{tick.SerializedData()} << 2;
        uint64_t seen = entry.state.load(std::memory_order_acquire);
        if (seen == (mine | kSharedReady)) {
            if (entry.found == e.found && entry.base[0] == e.base[0] && entry.base[1] == e.base[1] &&
                entry.base[2] == e.base[2]) {
                e.fits = entry.fits && entry.bits <= capacity * 8;
                e.bits = entry.bits;
                e.byteOffset = cache.bytes.size();
                if (e.fits) cache.bytes.insert(cache.bytes.end(), entry.bytes.begin(), entry.bytes.begin() + static_cast<std::ptrdiff_t>((entry.bits + 7) / 8));
                index = static_cast<int32_t>(cache.ghosts.size());
                cache.touched.push_back(ghostId);
                cache.ghosts.push_back(e);
                return cache.ghosts.back();
            }
        } else if ((seen & ~uint64_t{3}) != mine &&
                   entry.state.compare_exchange_strong(seen, mine | kSharedBusy, std::memory_order_acquire)) {
            shared = &entry;
            capacity = kSharedEncodingCapacity;
        }
    }
    std::span<const uint8_t> baseline;
    if (e.found == 0) {
        baseline = zeroBlobs_[static_cast<size_t>(g.templateIndex)];
    } else if (e.found == 3) {
        const GhostDeltaPredictor predictor(tick, e.base[0], e.base[1], e.base[2]);
        PredictGhostBaseline(layout, baseSlot[0]->blob, baseSlot[1]->blob, baseSlot[2]->blob, predictor, cache.predicted);
        baseline = cache.predicted;
    } else {
        baseline = baseSlot[0]->blob;
    }
    // Grown only: a shrink and regrow would clear what it adds each time.
    if (cache.scratch.size() < capacity) cache.scratch.resize(capacity);
    DataStreamWriter data(std::span<uint8_t>(cache.scratch).first(capacity));
    WriteGhostData(data, StreamCompressionModel::Default(), layout, filter, Find(g, tick)->blob, baseline);
    e.fits = !data.HasFailedWrites();
    e.bits = data.LengthInBits();
    if (shared != nullptr) {
        shared->found = e.found;
        for (int b = 0; b < 3; ++b) shared->base[b] = e.base[b];
        shared->fits = e.fits;
        shared->bits = e.bits;
        shared->bytes.assign(cache.scratch.begin(), cache.scratch.begin() + static_cast<std::ptrdiff_t>(data.Length()));
        shared->state.store((uint64_t{tick.SerializedData()} << 2) | kSharedReady, std::memory_order_release);
        // Coded with room for the largest writer: whether it fits this one is the length's say.
        e.fits = e.fits && e.bits <= requested * 8;
    }
    e.byteOffset = cache.bytes.size();
    if (e.fits) cache.bytes.insert(cache.bytes.end(), cache.scratch.begin(), cache.scratch.begin() + static_cast<std::ptrdiff_t>(data.Length()));
    index = static_cast<int32_t>(cache.ghosts.size());
    cache.touched.push_back(ghostId);
    cache.ghosts.push_back(e);
    return cache.ghosts.back();
}

size_t GhostSnapshotServer::WriteGhosts(const Connection& c, NetworkTick tick, std::span<const Candidate> chosen,
                                        size_t budgetBits, DataStreamWriter& writer, EncodeCache& cache) const {
    const auto& model = StreamCompressionModel::Default();
    int32_t previousId = 0;
    NetworkTick previousBase[3];
    bool first = true;
    size_t written = 0;
    for (const Candidate& candidate : chosen) {
        const int32_t id = candidate.ghostId;
        const Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
        const EncodedGhost& e = Encode(c, tick, id, writer.Capacity(), cache);
        if (!e.fits) break;

        const DataStreamWriter::State beforeGhost = writer.SaveState();
        writer.WritePackedUInt(static_cast<uint32_t>(id - previousId - 1), model);
        const bool same = !first && e.base[0] == previousBase[0] && e.base[1] == previousBase[1] && e.base[2] == previousBase[2];
        writer.WriteRawBits(same, 1);
        if (!same) {
            for (int b = 0; b < 3; ++b)
                writer.WritePackedUInt(b < e.found ? static_cast<uint32_t>(tick.TicksSince(e.base[b])) : 0u, model);
        }
        if (e.found == 0) {
            writer.WritePackedUInt(static_cast<uint32_t>(g.templateIndex), model);
            writer.WriteUInt(g.spawnTick);
            writer.WritePackedIntDelta(g.owner, 0, model);
        }
        writer.WriteBits(std::span<const uint8_t>(cache.bytes).subspan(e.byteOffset), e.bits);
        if (writer.HasFailedWrites() || writer.LengthInBits() > budgetBits) {
            writer.RestoreState(beforeGhost);
            break;
        }
        for (int b = 0; b < 3; ++b) previousBase[b] = e.base[b];
        first = false;
        previousId = id;
        ++written;
    }
    return written;
}

size_t GhostSnapshotServer::CountGhosts(const Connection& c, NetworkTick tick, std::span<const Candidate> chosen,
                                        size_t startBits, size_t budgetBits, size_t capacity, EncodeCache& cache) const {
    // The bits WriteGhosts would write, ghost by ghost, without writing them: a build tries
    // several sets before it writes one.
    const auto& model = StreamCompressionModel::Default();
    const size_t limit = std::min(budgetBits, capacity * 8);
    const auto cost = [&](uint32_t value) { return static_cast<size_t>(model.CostInBits(value)); };
    size_t bits = startBits;
    int32_t previousId = 0;
    NetworkTick previousBase[3];
    bool first = true;
    size_t written = 0;
    for (const Candidate& candidate : chosen) {
        const int32_t id = candidate.ghostId;
        const EncodedGhost& e = Encode(c, tick, id, capacity, cache);
        if (!e.fits) break;
        size_t next = bits + cost(static_cast<uint32_t>(id - previousId - 1)) + 1;
        const bool same = !first && e.base[0] == previousBase[0] && e.base[1] == previousBase[1] && e.base[2] == previousBase[2];
        if (!same)
            for (int b = 0; b < 3; ++b) next += cost(b < e.found ? static_cast<uint32_t>(tick.TicksSince(e.base[b])) : 0u);
        if (e.found == 0) {
            const Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
            next += cost(static_cast<uint32_t>(g.templateIndex)) + 32 + cost(FoldDelta(0u - static_cast<uint32_t>(g.owner)));
        }
        next += e.bits;
        if (next > limit) break;
        bits = next;
        for (int b = 0; b < 3; ++b) previousBase[b] = e.base[b];
        first = false;
        previousId = id;
        ++written;
    }
    return written;
}

void GhostSnapshotServer::ChooseDespawns(const Connection& c, size_t budgetBits, std::vector<size_t>& picked) const {
    picked.clear();
    if (c.despawns.empty()) return;
    const auto& model = StreamCompressionModel::Default();
    const auto byId = [&](size_t a, size_t b) { return c.despawns[a].ghostId < c.despawns[b].ghostId; };
    const auto costOfPicked = [&] {
        size_t bits = static_cast<size_t>(model.CostInBits(static_cast<uint32_t>(picked.size())));
        int32_t previous = 0;
        for (const size_t i : picked) {
            bits += static_cast<size_t>(model.CostInBits(static_cast<uint32_t>(c.despawns[i].ghostId - previous - 1)));
            previous = c.despawns[i].ghostId;
        }
        return bits;
    };
    // Mostly they all fit: then which go first does not matter.
    picked.resize(c.despawns.size());
    for (size_t i = 0; i < picked.size(); ++i) picked[i] = i;
    std::sort(picked.begin(), picked.end(), byId);
    if (costOfPicked() <= budgetBits) return;
    thread_local std::vector<size_t> order;
    order.resize(c.despawns.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Never sent first, then the longest ago: a long list goes out over several snapshots.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Despawned& x = c.despawns[a];
        const Despawned& y = c.despawns[b];
        if (x.lastSent.IsValid() != y.lastSent.IsValid()) return !x.lastSent.IsValid();
        if (x.lastSent != y.lastSent) return y.lastSent.IsNewerThan(x.lastSent);
        return x.ghostId < y.ghostId;
    });
    const auto cost = [&](size_t count) {
        picked.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(picked.begin(), picked.end(), byId);
        return costOfPicked();
    };
    // The most that fit: more despawns never cost fewer bits.
    size_t low = 0, high = order.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (cost(mid) <= budgetBits) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    cost(low);
}

bool GhostSnapshotServer::BuildSnapshot(int32_t networkId, NetworkTick tick, float3 viewer, size_t maxBytes,
                                        DataStreamWriter& writer, BuildStats* stats) {
    BuildStats local;
    BuildStats& st = stats ? *stats : local;
    st = {};
    Connection* c = FindConnection(networkId);
    if (!c) return false;
    thread_local Released released;
    released.clear();
    ApplyLog(*c, released);
    for (const int32_t id : released) ForgetDespawn(id);
    // Trimming looks at every connection: here, one connection's build, only now and then.
    if (log_.size() >= kHistory * 4) TrimLog();
    if (!tick.IsValid() || filters_.size() != static_cast<size_t>(collection_.Count())) return false;
    GridFor(tick);
    return BuildFor(*c, tick, viewer, maxBytes, writer, st);
}

void GhostSnapshotServer::BuildSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs) {
    BuildSnapshots(tick, jobs, PrepareJob());
}

void GhostSnapshotServer::BuildSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs, const PrepareJob& prepare) {
    BeginSnapshots(tick, jobs);
    SmallRuns::Run(static_cast<int>(jobOrder_.size()), 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const uint32_t k = jobOrder_[static_cast<size_t>(i)];
            if (prepare) prepare(k, jobs[k]);
            BuildRun(static_cast<size_t>(i));
        }
    });
    EndSnapshots();
}

void GhostSnapshotServer::BeginSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs) {
    buildTick_ = tick;
    buildJobs_ = jobs;
    buildable_ = tick.IsValid() && filters_.size() == static_cast<size_t>(collection_.Count());
    // On the workers: nothing else runs on this server meanwhile.
    if (buildable_) GridFor(tick, true);
    // Which connection each job builds; a second job for the same connection is left out, as two
    // jobs on one connection's state would race.
    // The jobs are taken one at a time by whichever worker is free, the costly ones (a full look
    // at the ghosts in range costs several times a look at the shortlist) first: pieces handed
    // out ahead of time end unevenly, and the pass lasts until its slowest piece is done.
    jobTargets_.assign(jobs.size(), nullptr);
    jobTaken_.assign(connections_.size(), 0);
    jobOrder_.clear();
    jobLater_.clear();
    for (size_t j = 0; j < jobs.size(); ++j) {
        const uint32_t at = connectionIndex_.Find(jobs[j].networkId);
        const bool target = at != GhostIdIndex::None && !jobTaken_[at];
        if (target) {
            jobTaken_[at] = 1;
            jobTargets_[j] = &connections_[at];
        }
        (target && LooksFully(connections_[at]) ? jobOrder_ : jobLater_).push_back(static_cast<uint32_t>(j));
    }
    jobOrder_.insert(jobOrder_.end(), jobLater_.begin(), jobLater_.end());
    if (jobReleased_.size() < jobs.size()) jobReleased_.resize(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) jobReleased_[j].clear();
}

void GhostSnapshotServer::BuildRun(size_t run) {
    const size_t k = jobOrder_[run];
    SnapshotJob& job = buildJobs_[k];
    job.length = 0;
    job.stats = {};
    Connection* c = jobTargets_[k];
    if (c == nullptr) return;
    ApplyLog(*c, jobReleased_[k]);
    for (const SnapshotAck& ack : job.acks) AcknowledgeConnection(*c, ack.newest, ack.receivedMask, jobReleased_[k]);
    if (!buildable_) return;
    DataStreamWriter writer(job.buffer);
    if (BuildFor(*c, buildTick_, job.viewer, job.maxBytes, writer, job.stats)) job.length = writer.Length();
}

void GhostSnapshotServer::EndSnapshots() {
    for (size_t j = 0; j < buildJobs_.size(); ++j)
        for (const int32_t id : jobReleased_[j]) ForgetDespawn(id);
    buildJobs_ = {};
    // Trimming reads every connection's place in the log: only once it has grown a little.
    if (log_.size() >= kHistory) TrimLog();
}

bool GhostSnapshotServer::BuildFor(Connection& connection, NetworkTick tick, float3 viewer, size_t maxBytes,
                                   DataStreamWriter& writer, BuildStats& st) {
    Connection* c = &connection;
    const int32_t networkId = c->networkId;
    thread_local std::vector<Candidate> candidates;
    thread_local std::vector<Candidate> picked;
    thread_local EncodeCache encoded;
    encoded.Reset(ghosts_.size());
    const auto& model = StreamCompressionModel::Default();

    // A snapshot sends a few of the many ghosts that wait, and the order among those that wait
    // changes slowly: every InterestCheckInterval snapshots (each connection on its own turn) all
    // the ghosts in range are looked at and the best of those not sent kept in a shortlist; the
    // snapshots between look only at the shortlist, the client's own ghosts and those that are
    // new or changed since the client was last known to hold them. Ghosts rarely
    // walk out of the radius within a few snapshots either: those the client holds are checked on
    // the same turn. Until then one that left is held there as it was, and not sent.
    // New ghosts are looked at as soon as they are captured, so that they go first as before.
    bool fullScan = LooksFully(*c);
    --c->scanCountdown;
    if (fullScan) {
        c->scanCountdown = InterestCheckInterval - 1;
        if (interest_.Radius > 0.0f) DespawnOutOfInterest(*c, viewer);
    }

    // Priority: the ticks since the ghost was last sent times its share, which falls with
    // distance; never-sent ghosts go first. A ghost the client holds as it is now (unchanged since
    // the newest snapshot acknowledged with it) is no candidate, unless it is the client's own,
    // which it predicts. Only the grid cells the radius reaches are visited.
    // Candidates below the floor cannot be among this snapshot's picks unless it takes more of
    // them than lie above it; they are only counted, and collected after all should it.
    float floor = c->pickFloor;
    const float floorScaleSquared = floor * interest_.DistanceScale * floor * interest_.DistanceScale;
    size_t rejected = 0;
    // What a full look finds is cut, once, to about the best `wanted` by priority: a sample of
    // the candidates sets the least priority kept, and everything at or above it stays, so the
    // candidates held are exactly the best `exact` of all, and the ranking below touches a few
    // hundred rather than everything in range. 0: all held.
    size_t exact = 0;
    const InterestGrid& grid = grid_;
    const float radiusSquared = interest_.Radius * interest_.Radius;
    // Ghosts the client held as they were and that changed since: candidates again.
    thread_local std::vector<int32_t> woke;
    ForgetChanged(*c, woke);
    const auto byPriority = [](const Candidate& a, const Candidate& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.ghostId < b.ghostId;
    };
    // Moves the best `nth` of [begin, end) (by byPriority) to its front. Each candidate is ranked
    // as one integer, its priority's order above its id's, which compares without a branch; the
    // same ghosts lead as with byPriority, whose order is total over distinct ids. A priority
    // that is not a number (or a negative zero, equal to zero but of other bits) keeps byPriority.
    const auto selectBest = [&](size_t begin, size_t nth, size_t end) {
        thread_local std::vector<uint64_t> keys;
        Candidate* const first = candidates.data() + begin;
        const size_t n = end - begin;
        keys.resize(n);
        bool ordered = true;
        for (size_t i = 0; i < n; ++i) {
            const float p = first[i].priority;
            const uint32_t bits = std::bit_cast<uint32_t>(p);
            ordered &= (p == p) & (bits != 0x80000000u);
            // Floats in the order of unsigned integers: negatives flipped whole, the rest above them.
            const uint32_t rank = (bits >> 31) != 0 ? ~bits : bits | 0x80000000u;
            keys[i] = (uint64_t{rank} << 32) | ~static_cast<uint32_t>(first[i].ghostId);
        }
        if (!ordered) {
            std::nth_element(first, first + nth, first + n, byPriority);
            return;
        }
        std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(nth), keys.end(), std::greater<uint64_t>());
        for (size_t i = 0; i < n; ++i) {
            const auto rank = static_cast<uint32_t>(keys[i] >> 32);
            const uint32_t bits = (rank >> 31) != 0 ? rank & 0x7fffffffu : ~rank;
            first[i] = Candidate(static_cast<int32_t>(~static_cast<uint32_t>(keys[i])), std::bit_cast<float>(bits));
        }
    };
    const auto cutToBest = [&](size_t wanted) {
        const size_t n = candidates.size();
        constexpr size_t kSample = 256;
        if (n < 2 * wanted || n < 2 * kSample) return;
        thread_local std::vector<float> sample;
        thread_local std::vector<Candidate> kept;
        const size_t step = n / kSample;
        sample.resize(n / step);
        for (size_t i = 0; i < sample.size(); ++i) sample[i] = candidates[i * step].priority;
        // A quarter more than wanted, so that the sample rarely falls short.
        const size_t rank = wanted * sample.size() * 5 / (n * 4) + 2;
        if (rank >= sample.size()) return;
        std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(rank), sample.end(), std::greater<float>());
        const float least = sample[rank];
        // Ties at the least priority (all the ghosts never sent share one) are ranked by id: only
        // as many of the lowest as make up the number go.
        const size_t target = wanted + wanted / 4;
        thread_local std::vector<int32_t> ties;
        ties.clear();
        size_t above = 0;
        for (const Candidate& candidate : candidates) {
            above += static_cast<size_t>(!(candidate.priority <= least));
            if (candidate.priority == least) ties.push_back(candidate.ghostId);
        }
        int32_t lastTie = 0;
        if (above < target && !ties.empty()) {
            const size_t need = std::min(target - above, ties.size());
            std::nth_element(ties.begin(), ties.begin() + static_cast<std::ptrdiff_t>(need - 1), ties.end());
            lastTie = ties[need - 1];
        }
        kept.resize(n);
        size_t k = 0;
        for (const Candidate& candidate : candidates) {
            kept[k] = candidate;
            const bool better = !(candidate.priority <= least);
            k += static_cast<size_t>(better | ((candidate.priority == least) & (candidate.ghostId <= lastTie)));
        }
        if (k < wanted) return;
        kept.resize(k);
        rejected += n - k;
        candidates.swap(kept);
        exact = k;
    };
    const ConnectionGhostWait* const waits = c->waits.data();
    const uint64_t* const current = c->current.data();
    const uint64_t* const leaving = c->leaving.data();
    const auto consider = [&](const GridEntry& e) {
        const float3 d = e.position - viewer;
        const float distanceSquared = glm::dot(d, d);
        const bool owned = e.owner != 0 && e.owner == networkId;
        if (interest_.Radius > 0.0f && e.hasPosition && !owned && distanceSquared > radiusSquared) return;
        const auto bit = static_cast<size_t>(e.ghostId - 1);
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if ((leaving[bit / 64] & mask) != 0 || (!owned && (current[bit / 64] & mask) != 0)) return;
        const ConnectionGhostWait& w = waits[bit];
        if (relevancy_ && !relevancy_(networkId, e.ghostId)) return;
        const float age = w.lastSent.IsValid() ? static_cast<float>(tick.TicksSince(w.lastSent)) : 0.0f;
        // The connection's own ghosts (its player, character, camera) that are new to it or have
        // waited kOwnGhostMaxWaitTicks go before all others, the longest waiting first: ranked
        // with the rest, the ghosts never sent yet outrank them for as long as new ones keep
        // coming (a crowd shooting), and neither a new character nor the player's link to it
        // would reach the owner.
        if (owned && (!w.lastSent.IsValid() || age >= static_cast<float>(kOwnGhostMaxWaitTicks))) {
            constexpr float kAgeCap = 10000.0f;
            candidates.push_back({e.ghostId, kOwnFirstPriority + std::min(w.lastSent.IsValid() ? age : kAgeCap, kAgeCap) * 1e5f});
            return;
        }
        if (w.lastSent.IsValid() && floor > 0.0f) {
            // age / (1 + distance * scale) < floor, clearly, without the root and the division;
            // what is close to the floor is left to the exact test.
            const float over = age - floor;
            if (over < 0.0f || over * over < distanceSquared * floorScaleSquared * 0.99f) {
                ++rejected;
                return;
            }
        }
        const float share = 1.0f / (1.0f + std::sqrt(distanceSquared) * interest_.DistanceScale);
        const float priority = w.lastSent.IsValid() ? age * share : kNeverSentPriority + share;
        if (priority < floor) {
            ++rejected;
            return;
        }
        candidates.push_back({e.ghostId, priority});
    };
    // The grid lies in order in memory, the waiting state it leads to is scattered over the
    // connection's table (too large to stay in cache from one connection to the next): it is
    // asked for a few entries ahead.
    const auto scan = [&](std::span<const GridEntry> entries, bool skipOwn) {
        constexpr size_t kAhead = 32;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + kAhead < entries.size()) __builtin_prefetch(&waits[static_cast<size_t>(entries[i + kAhead].ghostId - 1)]);
            const GridEntry& e = entries[i];
            // The owner's own are taken from the owned list, wherever they are.
            if (skipOwn && e.owner != 0 && e.owner == networkId) continue;
            consider(e);
        }
    };
    // The same decisions as consider's over a run of grid entries, with no branch on them: in a
    // crowd they fall at random, and mispredicting them costs more than the arithmetic. Each
    // entry is written after the candidates and counted in only if it passes. Without a relevancy
    // hook only (which is asked only about what passes). The run is read field by field, so that
    // distances, ownership and shares are found four entries at a time.
    const auto scanQuick = [&](const GridLanes& lanes, size_t begin, size_t end, bool skipOwn) {
        constexpr size_t kAhead = 32;
        constexpr float kAgeCap = 10000.0f;
        const bool limited = interest_.Radius > 0.0f;
        const float scale = interest_.DistanceScale;
        // What the loops read of the build, held in locals: through the captures, every store to
        // the lists below would make the compiler load it again.
        const float3 eye = viewer;
        const int32_t self = networkId;
        const float reach = radiusSquared, least = floor;
        const NetworkTick now = tick;
        const uint64_t* const leavingBits = leaving;
        const uint64_t* const currentBits = current;
        const ConnectionGhostWait* const waiting = waits;
        const size_t count = end - begin;
        const float* const xs = lanes.x.data() + begin;
        const float* const ys = lanes.y.data() + begin;
        const float* const zs = lanes.z.data() + begin;
        const int32_t* const ids = lanes.ghostId.data() + begin;
        const int32_t* const owners = lanes.owner.data() + begin;
        const int32_t* const positioned = lanes.positioned.data() + begin;
        // First what is out of the question (held by the client, out of range, the owner's own,
        // which come from the owned list), from the lanes and two bits alone. Only what is left
        // has its waiting state read. Each entry's distance share is found on the way, four at a
        // time: the root and the division are what the loop below would otherwise wait on. The
        // lanes round as the single operations do.
        thread_local std::vector<uint32_t> kept;
        thread_local std::vector<float> shares;
        if (kept.size() < count + 4) {
            kept.resize(count + 4);
            shares.resize(count + 4);
        }
        // Each kept entry's index in the run, with the top bit set for the connection's own.
        constexpr uint32_t kOwn = uint32_t{1} << 31;
        uint32_t* const keep = kept.data();
        float* const share = shares.data();
        size_t m = 0;
        const auto sift = [&](size_t i, bool owned, bool away) {
            const auto bit = static_cast<size_t>(ids[i] - 1);
            const uint64_t mask = uint64_t{1} << (bit % 64);
            const bool held = ((leavingBits[bit / 64] & mask) != 0) | (!owned & ((currentBits[bit / 64] & mask) != 0));
            const bool skip = (skipOwn & owned) | held | (away & !owned);
            keep[m] = static_cast<uint32_t>(i) | (owned ? kOwn : 0u);
            m += static_cast<size_t>(!skip);
        };
        size_t i = 0;
#if defined(__SSE2__)
        {
            const __m128 eyeX = _mm_set1_ps(eye.x), eyeY = _mm_set1_ps(eye.y), eyeZ = _mm_set1_ps(eye.z);
            const __m128 reach4 = _mm_set1_ps(reach), one = _mm_set1_ps(1.0f), scale4 = _mm_set1_ps(scale);
            const __m128i self4 = _mm_set1_epi32(self);
            // An owner equal to a connection's id of 0 owns nothing; without a radius nothing is away.
            const int ownLanes = self != 0 ? 0xF : 0, limitLanes = limited ? 0xF : 0;
            for (; i + 4 <= count; i += 4) {
                const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + i), eyeX);
                const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + i), eyeY);
                const __m128 dz = _mm_sub_ps(_mm_loadu_ps(zs + i), eyeZ);
                // As the dot product adds: x and y, then z.
                const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                const __m128 placedHere = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(positioned + i)));
                const int away = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(d2, reach4), placedHere)) & limitLanes;
                const __m128i ownedBy = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(owners + i)), self4);
                const int own = _mm_movemask_ps(_mm_castsi128_ps(ownedBy)) & ownLanes;
                _mm_storeu_ps(share + i, _mm_div_ps(one, _mm_add_ps(one, _mm_mul_ps(_mm_sqrt_ps(d2), scale4))));
                for (size_t l = 0; l < 4; ++l) sift(i + l, ((own >> l) & 1) != 0, ((away >> l) & 1) != 0);
            }
        }
#endif
        for (; i < count; ++i) {
            const float dx = xs[i] - eye.x, dy = ys[i] - eye.y, dz = zs[i] - eye.z;
            const float distanceSquared = dx * dx + dy * dy + dz * dz;
            const bool owned = (owners[i] != 0) & (owners[i] == self);
            sift(i, owned, limited & (positioned[i] != 0) & (distanceSquared > reach));
            share[i] = 1.0f / (1.0f + std::sqrt(distanceSquared) * scale);
        }
        size_t n = candidates.size();
        size_t low = 0;
        candidates.resize(n + m);
        Candidate* const out = candidates.data();
        for (size_t j = 0; j < m; ++j) {
            if (j + kAhead < m) __builtin_prefetch(&waiting[static_cast<size_t>(ids[keep[j + kAhead] & ~kOwn] - 1)]);
            const size_t k = keep[j] & ~kOwn;
            const bool owned = (keep[j] & kOwn) != 0;
            const int32_t id = ids[k];
            const NetworkTick last = waiting[static_cast<size_t>(id - 1)].lastSent;
            const bool sent = last.IsValid();
            const float age = sent ? static_cast<float>(now.TicksSince(last)) : 0.0f;
            const bool first = owned & (!sent | (age >= static_cast<float>(kOwnGhostMaxWaitTicks)));
            const float byAge = sent ? age * share[k] : kNeverSentPriority + share[k];
            const float priority = first ? kOwnFirstPriority + std::min(sent ? age : kAgeCap, kAgeCap) * 1e5f : byAge;
            const bool below = !first & (byAge < least);
            out[n] = Candidate(id, priority);
            n += static_cast<size_t>(!below);
            low += static_cast<size_t>(below);
        }
        candidates.resize(n);
        rejected += low;
    };
    const auto collectShortlist = [&] {
        candidates.clear();
        rejected = c->shortlistRest;
        // A ghost may come from several of the lists (the client's own may be on the shortlist
        // as well): each is looked at once, the first time, marked with this look's stamp.
        thread_local std::vector<uint32_t> looked;
        thread_local uint32_t stamp = 0;
        if (looked.size() < grid.at.size()) looked.resize(grid.at.size(), 0);
        if (++stamp == 0) {
            std::fill(looked.begin(), looked.end(), 0);
            stamp = 1;
        }
        const auto once = [&](int32_t id) {
            uint32_t& mark = looked[static_cast<size_t>(id - 1)];
            if (mark == stamp) return false;
            mark = stamp;
            return true;
        };
        // The grid holds exactly the live ghosts captured for this tick, where they stand now.
        const auto considerId = [&](int32_t id) {
            if (id < 1 || static_cast<size_t>(id) > grid.at.size()) return;
            if (const GridEntry* e = grid.Entry(id); e != nullptr && once(id)) consider(*e);
        };
        // Their waiting state is scattered over the connection's table: asked for all at once.
        for (const std::vector<int32_t>* ids : {&c->shortlist, &woke})
            for (const int32_t id : *ids)
                if (id >= 1 && static_cast<size_t>(id) <= c->waits.size()) __builtin_prefetch(&waits[static_cast<size_t>(id - 1)]);
        for (const int32_t id : c->shortlist) considerId(id);
        for (const int32_t id : woke) considerId(id);
        for (size_t k = changes_.size(); k-- > 0 && changes_[k].version > c->scanVersion;)
            for (const int32_t id : changes_[k].added) considerId(id);
        if (networkId != 0) {
            const auto byOwner = [](const GridEntry& a, const GridEntry& b) { return a.owner < b.owner; };
            for (const std::vector<GridEntry>* list : {&grid.ownedEverywhere, &grid.owned}) {
                const auto own = std::equal_range(list->begin(), list->end(), GridEntry{0, networkId, {}, false}, byOwner);
                for (auto it = own.first; it != own.second; ++it)
                    if (once(it->ghostId)) consider(*it);
            }
        }
    };
    const auto collect = [&] {
        candidates.clear();
        rejected = 0;
        exact = 0;
        const auto look = [&](const std::vector<GridEntry>& entries, const GridLanes& lanes, size_t begin, size_t end,
                              bool skipOwn) {
            if (relevancy_) {
                scan(std::span<const GridEntry>(entries).subspan(begin, end - begin), skipOwn);
            } else {
                scanQuick(lanes, begin, end, skipOwn);
            }
        };
        look(grid.everywhere, grid.everywhereLanes, 0, grid.everywhere.size(), false);
        if (grid.cellsX > 0) {
            int x0 = 0, x1 = grid.cellsX - 1, z0 = 0, z1 = grid.cellsZ - 1;
            const auto cell = [&](float at, float origin, int count) {
                const float f = std::floor((at - origin) / grid.cellSize);
                return static_cast<int>(std::clamp(f, -1.0f, static_cast<float>(count)));
            };
            if (std::isfinite(viewer.x) && std::isfinite(viewer.z)) {
                x0 = std::max(0, cell(viewer.x - interest_.Radius, grid.originX, grid.cellsX));
                x1 = std::min(grid.cellsX - 1, cell(viewer.x + interest_.Radius, grid.originX, grid.cellsX));
                z0 = std::max(0, cell(viewer.z - interest_.Radius, grid.originZ, grid.cellsZ));
                z1 = std::min(grid.cellsZ - 1, cell(viewer.z + interest_.Radius, grid.originZ, grid.cellsZ));
            }
            const bool clip = std::isfinite(viewer.x) && std::isfinite(viewer.z);
            for (int z = z0; z <= z1; ++z) {
                // Each row only as wide as the circle is there: the square around it holds
                // nearly twice the ghosts in range. A little over, for the cells' rounding.
                int rowX0 = x0, rowX1 = x1;
                if (clip) {
                    const float pad = grid.cellSize * 0.01f;
                    const float low = grid.originZ + static_cast<float>(z) * grid.cellSize - pad;
                    const float dz = std::max({0.0f, low - viewer.z, viewer.z - (low + grid.cellSize + 2 * pad)});
                    if (!(dz <= interest_.Radius)) continue;
                    const float half = std::sqrt(std::max(0.0f, radiusSquared - dz * dz)) + pad;
                    rowX0 = std::max(x0, cell(viewer.x - half, grid.originX, grid.cellsX));
                    rowX1 = std::min(x1, cell(viewer.x + half, grid.originX, grid.cellsX));
                }
                if (rowX0 > rowX1) continue;
                const size_t row = static_cast<size_t>(z) * static_cast<size_t>(grid.cellsX);
                const uint32_t begin = grid.cellStart[row + static_cast<size_t>(rowX0)];
                const uint32_t end = grid.cellStart[row + static_cast<size_t>(rowX1) + 1];
                look(grid.placed, grid.placedLanes, begin, end, true);
            }
            const auto own = std::equal_range(grid.owned.begin(), grid.owned.end(), GridEntry{0, networkId, {}, false},
                                              [](const GridEntry& a, const GridEntry& b) { return a.owner < b.owner; });
            if (networkId != 0)
                for (auto it = own.first; it != own.second; ++it) consider(*it);
        }
    };
    if (fullScan) {
        collect();
        // Enough for this snapshot's picks, even if it takes twice what went last time, and for
        // the shortlist they leave. A look through a relevancy hook keeps the plain path whole:
        // it is what the quick one is checked against.
        if (!relevancy_) cutToBest(static_cast<size_t>(InterestCheckInterval) * (2 * c->lastWritten + 8) + 16);
    } else {
        floor = -1.0f;
        collectShortlist();
    }
    // Between full looks, an estimate (the shortlist and what the last look found beyond it).
    size_t candidateCount = candidates.size() + rejected;
    const size_t budgetBits = std::min(maxBytes, writer.Capacity()) * 8;
    const DataStreamWriter::State start = writer.SaveState();
    writer.WriteByte(static_cast<uint8_t>(NetworkMessageType::Snapshot));
    writer.WriteUInt(tick.SerializedData());

    // Despawns count against the budget: half of it while ghosts wait, else all that is left
    // after the ghost count.
    const size_t headerBits = writer.LengthInBits();
    const size_t countReserve = 32;
    const size_t despawnBudget = budgetBits > headerBits + countReserve
                                     ? (budgetBits - headerBits - countReserve) / (candidateCount == 0 ? 1 : 2)
                                     : 0;
    thread_local std::vector<size_t> despawns;
    ChooseDespawns(*c, despawnBudget, despawns);
    writer.WritePackedUInt(static_cast<uint32_t>(despawns.size()), model);
    int32_t previousId = 0;
    for (const size_t i : despawns) {
        const int32_t id = c->despawns[i].ghostId;
        writer.WritePackedUInt(static_cast<uint32_t>(id - previousId - 1), model);
        previousId = id;
    }
    if (writer.HasFailedWrites() || writer.LengthInBits() > budgetBits) {
        writer.RestoreState(start);
        return false;
    }

    // Take ghosts by priority while they fit, but write them in id order so that ids cost little:
    // write the best `chosen` in id order, and when the budget cuts in, retry with as many as fit.
    const DataStreamWriter::State beforeCount = writer.SaveState();
    // Only the best few are ever written, and a try needs only which they are: the best `ranked`
    // lie first in the candidates (in no order), and a try selects its best `count` from those or
    // from what follows them, then writes a copy in id order.
    size_t ranked = candidates.size();
    // The cut look holds the best `exact`; asked for more, it looks again without the cut.
    const auto uncut = [&](size_t count) {
        if (exact == 0 || count <= exact) return;
        collect();
        ranked = candidates.size();
    };
    const auto pick = [&](size_t count) {
        uncut(count);
        if (count > candidates.size()) {
            floor = -1.0f;
            fullScan = true;
            collect();
            ranked = candidateCount = candidates.size();
            // Fewer than estimated: the try that asked for more finds it did not all go in.
            count = std::min(count, candidates.size());
        }
        if (count < ranked) {
            selectBest(0, count, ranked);
            ranked = count;
        } else if (count > ranked && count < candidates.size()) {
            selectBest(ranked, count - ranked, candidates.size());
            ranked = count;
        }
        picked.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(picked.begin(), picked.end(), [](const Candidate& a, const Candidate& b) { return a.ghostId < b.ghostId; });
        return std::span<const Candidate>(picked);
    };
    // Start from a little more than fitted last time and grow while everything fits: each ghost
    // is encoded once per build, so a tight first guess saves encoding ghosts that never go.
    size_t chosen = std::min(candidateCount, c->lastWritten + 2);
    bool probing = chosen < candidateCount;
    // Each try is only measured; the one kept is written after.
    const auto fitting = [&](std::span<const Candidate> set, size_t count) {
        return CountGhosts(*c, tick, set, beforeCount.bitLength + static_cast<size_t>(model.CostInBits(static_cast<uint32_t>(count))),
                           budgetBits, writer.Capacity(), encoded);
    };
    for (int attempt = 0; attempt < 4 && chosen > 0;) {
        const size_t written = fitting(pick(chosen), chosen);
        if (written == chosen) {
            if (!probing) break;
            chosen = std::min(candidateCount, chosen + std::max<size_t>(4, chosen / 2));
            probing = chosen < candidateCount;
            continue;
        }
        if (probing) {
            // The best `written` of what did not all fit are encoded already.
            probing = false;
            chosen = written;
            continue;
        }
        if (attempt == 3) {
            // Keep what fitted of the last try: the same ghosts in the same order fit again under
            // a smaller count, so every snapshot makes progress.
            picked.resize(written);
            chosen = fitting(picked, written) == written ? written : 0;
            break;
        }
        chosen = attempt < 2 ? written : (written > 0 ? written - 1 : 0);
        ++attempt;
    }
    if (chosen > 0) {
        writer.RestoreState(beforeCount);
        writer.WritePackedUInt(static_cast<uint32_t>(chosen), model);
        WriteGhosts(*c, tick, std::span<const Candidate>(picked).first(chosen), budgetBits, writer, encoded);
    }
    if (chosen == 0) {
        writer.RestoreState(beforeCount);
        writer.WritePackedUInt(0, model);
        picked.clear();
    }
    if (chosen == 0 && candidateCount > 0) {
        // Not even one fits: the most urgent goes alone, within the budget if it can, else in as
        // much of the writer as it takes, so that one large ghost does not starve every snapshot.
        for (const size_t limit : {budgetBits, writer.Capacity() * 8}) {
            writer.RestoreState(beforeCount);
            writer.WritePackedUInt(1, model);
            if (WriteGhosts(*c, tick, pick(1), limit, writer, encoded) == 1) {
                chosen = 1;
                st.oversized = limit > budgetBits;
                break;
            }
        }
        if (chosen == 0) {
            writer.RestoreState(beforeCount);
            writer.WritePackedUInt(0, model);
            picked.clear();
            if (writer.Capacity() < NetworkProtocol::MaxPacketSize) {
                writer.RestoreState(start);
                st.needsLargerWriter = true;
                return false;
            }
        }
    }
    if (writer.HasFailedWrites()) {
        writer.RestoreState(start);
        return false;
    }

    // The shortlist below needs as many as the cut look may not hold: taken now, before what is
    // sent changes how long it has waited.
    const size_t shortlistWanted = static_cast<size_t>(InterestCheckInterval) * (chosen + 4) + 16;
    if (fullScan) uncut(shortlistWanted);
    // Only now that the snapshot is final does the connection's state change.
    SentSnapshot& sent = c->sent[GhostHistorySlot(tick)];
    sent.tick = tick;
    sent.settled = false;
    c->unsettled |= uint64_t{1} << GhostHistorySlot(tick);
    sent.ghosts.clear();
    sent.despawns.clear();
    for (size_t k = 0; k < chosen; ++k) {
        const int32_t id = picked[k].ghostId;
        ConnectionGhost& cg = c->ghosts[static_cast<size_t>(id - 1)];
        if (!cg.everSent) {
            cg.firstSent = tick;
            AddToScope(*c, id);
        }
        cg.everSent = true;
        c->waits[static_cast<size_t>(id - 1)].lastSent = tick;
        SetBit(c->leaving, id, false);
        sent.ghosts.push_back({id, ghosts_[static_cast<size_t>(id - 1)].spawnTick});
    }
    for (const size_t i : despawns) {
        Despawned& d = c->despawns[i];
        d.lastSent = tick;
        sent.despawns.push_back({d.ghostId, d.spawnTick});
    }
    c->lastWritten = chosen;
    // Next time's picks will rarely fall below half of this time's least.
    float least = 0.0f;
    // Only the picks ranked by age and distance count: never-sent and overdue own ghosts go first
    // whatever the others wait with.
    bool anyRanked = false;
    for (size_t k = 0; k < chosen; ++k) {
        if (picked[k].priority >= kNeverSentPriority) continue;
        least = anyRanked ? std::min(least, picked[k].priority) : picked[k].priority;
        anyRanked = true;
    }
    c->pickFloor = least * 0.5f;
    // The shortlist: after a full look its best, enough for the snapshots until the next (those
    // sent now stay on it, and come back up as they wait).
    if (fullScan) {
        const size_t keep = std::min(candidates.size(), shortlistWanted);
        // The best `ranked` lie first already: only the side of them that holds the cut is ranked.
        if (keep < ranked) {
            selectBest(0, keep, ranked);
        } else if (keep > ranked && keep < candidates.size()) {
            selectBest(ranked, keep - ranked, candidates.size());
        }
        c->shortlist.clear();
        for (size_t k = 0; k < keep; ++k) c->shortlist.push_back(candidates[k].ghostId);
        c->shortlistRest = candidateCount - keep;
        c->shortlistValid = true;
        c->scanVersion = changes_.empty() ? 0 : changes_.back().version;
    }
    st.ghostsWritten = static_cast<int>(chosen);
    st.ghostsLeftOut = static_cast<int>(candidateCount - chosen);
    st.despawnsWritten = static_cast<int>(despawns.size());
    st.despawnsLeftOut = static_cast<int>(c->despawns.size() - despawns.size());
    return true;
}

}  // namespace bm
