// Server snapshot building: history, acknowledgements, baselines, priority and budget.
#include "engine/net/GhostSnapshotServer.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/NetworkProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bm {

namespace {
constexpr size_t kHistory = GhostSnapshotLimits::HistoryLength;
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
    for (Ghost& g : ghosts_)
        for (HistorySlot& slot : g.history) {
            slot.tick = NetworkTick();
            slot.blob.clear();
        }
    for (Connection& c : connections_) {
        for (ConnectionGhost& cg : c.ghosts)
            for (NetworkTick& t : cg.acked) t = NetworkTick();
        for (SentSnapshot& sent : c.sent) {
            sent.settled = true;
            sent.ghosts.clear();
            sent.despawns.clear();
        }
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
        ghosts_.emplace_back();
        spots_.emplace_back();
        id = static_cast<int32_t>(ghosts_.size());
        for (Connection& c : connections_) {
            c.ghosts.resize(ghosts_.size());
            c.waits.resize(ghosts_.size());
        }
    }
    Invalidate();
    Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
    g.alive = true;
    g.templateIndex = templateIndex;
    g.owner = ownerNetworkId;
    g.spawnTick = spawnTick.SerializedData();
    spots_[static_cast<size_t>(id - 1)] = Spot{{}, ownerNetworkId, false};
    g.history.assign(kHistory, HistorySlot{});
    g.pendingDespawns = 0;
    g.liveIndex = live_.size();
    live_.push_back(id);
    for (Connection& c : connections_) {
        c.ghosts[static_cast<size_t>(id - 1)] = ConnectionGhost{};
        c.waits[static_cast<size_t>(id - 1)] = ConnectionGhostWait{};
    }
    return {id, spawnTick.SerializedData()};
}

void GhostSnapshotServer::Despawn(int32_t ghostId) {
    if (!IsAlive(ghostId)) return;
    Invalidate();
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    g.alive = false;
    g.history.clear();
    g.history.shrink_to_fit();
    const int32_t moved = live_.back();
    live_[g.liveIndex] = moved;
    ghosts_[static_cast<size_t>(moved - 1)].liveIndex = g.liveIndex;
    live_.pop_back();
    for (Connection& c : connections_) {
        ConnectionGhost& cg = c.ghosts[static_cast<size_t>(ghostId - 1)];
        if (cg.everSent) {
            c.despawns.push_back({ghostId, g.spawnTick, {}});
            ++g.pendingDespawns;
        } else if (c.waits[static_cast<size_t>(ghostId - 1)].despawnPending) {
            // Already leaving this client for being out of its interest: that despawn now also
            // holds the id.
            ++g.pendingDespawns;
        }
        RemoveFromScope(c, ghostId);
        cg = ConnectionGhost{};
        c.waits[static_cast<size_t>(ghostId - 1)] = ConnectionGhostWait{};
    }
    if (g.pendingDespawns == 0) freeIds_.push_back(ghostId);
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
}

void GhostSnapshotServer::Capture(int32_t ghostId, NetworkTick tick, const GhostCaptureView& view,
                                  const GhostSerializerState& state) {
    SyncWithCollection();
    if (!IsAlive(ghostId) || !tick.IsValid()) return;
    Invalidate();
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    const GhostTemplateLayout& layout = collection_.Layout(g.templateIndex);
    HistorySlot& slot = g.history[GhostHistorySlot(tick)];
    slot.tick = tick;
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
}

void GhostSnapshotServer::AddConnection(int32_t networkId) {
    if (FindConnection(networkId)) return;
    Connection c;
    c.networkId = networkId;
    c.ghosts.resize(ghosts_.size());
    c.waits.resize(ghosts_.size());
    c.sent.resize(kHistory);
    connectionIndex_[networkId] = connections_.size();
    connections_.push_back(std::move(c));
}

void GhostSnapshotServer::RemoveConnection(int32_t networkId) {
    Connection* c = FindConnection(networkId);
    if (c == nullptr) return;
    // Nobody waits for this connection's acknowledgements any more. Only despawns of dead ghosts
    // hold an id; a live ghost's left the interest.
    for (const Despawned& d : c->despawns)
        if (!IsAlive(d.ghostId)) ForgetDespawn(d.ghostId);
    std::erase_if(connections_, [&](const Connection& other) { return other.networkId == networkId; });
    connectionIndex_.clear();
    for (size_t i = 0; i < connections_.size(); ++i) connectionIndex_[connections_[i].networkId] = i;
}

GhostSnapshotServer::Connection* GhostSnapshotServer::FindConnection(int32_t networkId) {
    const auto it = connectionIndex_.find(networkId);
    return it == connectionIndex_.end() ? nullptr : &connections_[it->second];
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
        const Spot& g = spots_[static_cast<size_t>(id - 1)];
        if (!g.hasPosition || (g.owner != 0 && g.owner == c.networkId)) continue;
        const float3 d = g.position - viewer;
        if (!(glm::dot(d, d) > radiusSquared)) continue;
        RemoveFromScope(c, id);
        c.ghosts[static_cast<size_t>(id - 1)] = ConnectionGhost{};
        c.waits[static_cast<size_t>(id - 1)] = ConnectionGhostWait{0.0f, NetworkTick(), true};
        c.despawns.push_back({id, ghosts_[static_cast<size_t>(id - 1)].spawnTick, {}});
    }
}

const GhostSnapshotServer::InterestGrid& GhostSnapshotServer::GridFor(NetworkTick tick) {
    if (gridTick_.load(std::memory_order_acquire) != tick.SerializedData()) {
        const std::lock_guard lock(gridMutex_);
        if (gridTick_.load(std::memory_order_relaxed) != tick.SerializedData()) {
            BuildGrid(tick);
            gridTick_.store(tick.SerializedData(), std::memory_order_release);
        }
    }
    return grid_;
}

void GhostSnapshotServer::BuildGrid(NetworkTick tick) {
    InterestGrid& grid = grid_;
    grid.placed.clear();
    grid.everywhere.clear();
    grid.owned.clear();
    const bool spatial = interest_.Radius > 0.0f && std::isfinite(interest_.Radius);
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    bool any = false;
    for (const int32_t id : live_) {
        if (!Find(ghosts_[static_cast<size_t>(id - 1)], tick)) continue;
        const Spot& g = spots_[static_cast<size_t>(id - 1)];
        const GridEntry e{id, g.owner, g.position, g.hasPosition};
        // A position far outside any map (or not finite) has no cell; the distance test still
        // judges it.
        constexpr float kGridLimit = 1e7f;
        if (!spatial || !g.hasPosition || !(std::abs(g.position.x) < kGridLimit) || !(std::abs(g.position.z) < kGridLimit)) {
            grid.everywhere.push_back(e);
            continue;
        }
        grid.placed.push_back(e);
        if (g.owner != 0) grid.owned.push_back(e);
        minX = any ? std::min(minX, g.position.x) : g.position.x;
        maxX = any ? std::max(maxX, g.position.x) : g.position.x;
        minZ = any ? std::min(minZ, g.position.z) : g.position.z;
        maxZ = any ? std::max(maxZ, g.position.z) : g.position.z;
        any = true;
    }
    std::sort(grid.owned.begin(), grid.owned.end(), [](const GridEntry& a, const GridEntry& b) { return a.owner < b.owner; });
    grid.originX = minX;
    grid.originZ = minZ;
    grid.cellSize = spatial ? interest_.Radius * 0.5f : 1.0f;
    // Ghosts spread far beyond the radius get coarser cells rather than a huge table.
    constexpr double kMaxCells = 1 << 16;
    const auto cellsAlong = [&](float extent) { return static_cast<double>(extent) / grid.cellSize + 1.0; };
    while (cellsAlong(maxX - minX) * cellsAlong(maxZ - minZ) > kMaxCells) grid.cellSize *= 2.0f;
    grid.cellsX = any ? static_cast<int>(cellsAlong(maxX - minX)) : 0;
    grid.cellsZ = any ? static_cast<int>(cellsAlong(maxZ - minZ)) : 0;
    const auto cellOf = [&](const GridEntry& e) {
        const int x = std::clamp(static_cast<int>((e.position.x - grid.originX) / grid.cellSize), 0, grid.cellsX - 1);
        const int z = std::clamp(static_cast<int>((e.position.z - grid.originZ) / grid.cellSize), 0, grid.cellsZ - 1);
        return static_cast<size_t>(z) * static_cast<size_t>(grid.cellsX) + static_cast<size_t>(x);
    };
    // Counting sort of the placed ghosts by cell.
    const size_t cellCount = static_cast<size_t>(grid.cellsX) * static_cast<size_t>(grid.cellsZ);
    grid.cellStart.assign(cellCount + 1, 0);
    for (const GridEntry& e : grid.placed) ++grid.cellStart[cellOf(e) + 1];
    for (size_t i = 0; i < cellCount; ++i) grid.cellStart[i + 1] += grid.cellStart[i];
    thread_local std::vector<GridEntry> sorted;
    thread_local std::vector<uint32_t> next;
    sorted.resize(grid.placed.size());
    next.assign(grid.cellStart.begin(), grid.cellStart.end() - (cellCount > 0 ? 1 : 0));
    for (const GridEntry& e : grid.placed) sorted[next[cellOf(e)]++] = e;
    grid.placed.swap(sorted);
    // In id order within a cell, a scan walks each connection's per-ghost state forwards.
    const auto byId = [](const GridEntry& a, const GridEntry& b) { return a.ghostId < b.ghostId; };
    for (size_t i = 0; i < cellCount; ++i)
        std::sort(grid.placed.begin() + grid.cellStart[i], grid.placed.begin() + grid.cellStart[i + 1], byId);
}

void GhostSnapshotServer::Acknowledge(int32_t networkId, NetworkTick newest, uint64_t receivedMask) {
    Connection* c = FindConnection(networkId);
    if (!c) return;
    thread_local Released released;
    released.clear();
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
    for (SentSnapshot& sent : c.sent)
        if (!sent.settled && IsAcked(c, sent.tick)) Settle(c, sent, released);
}

void GhostSnapshotServer::Settle(Connection& c, SentSnapshot& sent, Released& released) {
    // The client holds each of these ghosts' data of this tick: a baseline for the next ones.
    for (const SentGhost& s : sent.ghosts) {
        if (!IsAlive(s.ghostId) || ghosts_[static_cast<size_t>(s.ghostId - 1)].spawnTick != s.spawnTick) continue;
        ConnectionGhost& cg = c.ghosts[static_cast<size_t>(s.ghostId - 1)];
        // Sent before the client last dropped it: no baseline any more.
        if (!cg.everSent || !cg.firstSent.IsValid() || cg.firstSent.IsNewerThan(sent.tick)) continue;
        NetworkTick* acked = cg.acked;
        NetworkTick t = sent.tick;
        for (int i = 0; i < 3 && t.IsValid(); ++i) {
            if (acked[i] == t) break;
            if (!acked[i].IsValid() || t.IsNewerThan(acked[i])) std::swap(acked[i], t);
        }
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
            if (ghosts_[static_cast<size_t>(s.ghostId - 1)].spawnTick == s.spawnTick)
                c.waits[static_cast<size_t>(s.ghostId - 1)].despawnPending = false;
        } else {
            released.push_back(s.ghostId);
        }
    }
    sent.settled = true;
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
    cache.scratch.resize(capacity);
    DataStreamWriter data(cache.scratch);
    WriteGhostData(data, StreamCompressionModel::Default(), layout, filter, Find(g, tick)->blob, baseline);
    e.fits = !data.HasFailedWrites();
    e.bits = data.LengthInBits();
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

void GhostSnapshotServer::ChooseDespawns(const Connection& c, size_t budgetBits, std::vector<size_t>& picked) const {
    picked.clear();
    if (c.despawns.empty()) return;
    const auto& model = StreamCompressionModel::Default();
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
    const auto byId = [&](size_t a, size_t b) { return c.despawns[a].ghostId < c.despawns[b].ghostId; };
    const auto cost = [&](size_t count) {
        picked.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(picked.begin(), picked.end(), byId);
        size_t bits = static_cast<size_t>(model.CostInBits(static_cast<uint32_t>(count)));
        int32_t previous = 0;
        for (const size_t i : picked) {
            bits += static_cast<size_t>(model.CostInBits(static_cast<uint32_t>(c.despawns[i].ghostId - previous - 1)));
            previous = c.despawns[i].ghostId;
        }
        return bits;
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
    if (!c || !tick.IsValid() || filters_.size() != static_cast<size_t>(collection_.Count())) return false;
    GridFor(tick);
    return BuildFor(*c, tick, viewer, maxBytes, writer, st);
}

void GhostSnapshotServer::BuildSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs) {
    BuildSnapshots(tick, jobs, PrepareJob());
}

void GhostSnapshotServer::BuildSnapshots(NetworkTick tick, std::span<SnapshotJob> jobs, const PrepareJob& prepare) {
    // Which connection each job builds; a second job for the same connection is left out, as two
    // jobs on one connection's state would race.
    jobTargets_.assign(jobs.size(), nullptr);
    jobTaken_.assign(connections_.size(), 0);
    for (size_t j = 0; j < jobs.size(); ++j) {
        const auto it = connectionIndex_.find(jobs[j].networkId);
        if (it == connectionIndex_.end() || jobTaken_[it->second]) continue;
        jobTaken_[it->second] = 1;
        jobTargets_[j] = &connections_[it->second];
    }
    const bool buildable = tick.IsValid() && filters_.size() == static_cast<size_t>(collection_.Count());
    if (buildable) GridFor(tick);
    if (jobReleased_.size() < jobs.size()) jobReleased_.resize(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) jobReleased_[j].clear();
    Jobs::ScheduleParallelFor(static_cast<int>(jobs.size()), 4, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const auto k = static_cast<size_t>(j);
            SnapshotJob& job = jobs[k];
            if (prepare) prepare(k, job);
            job.length = 0;
            job.stats = {};
            Connection* c = jobTargets_[k];
            if (c == nullptr) continue;
            for (const SnapshotAck& ack : job.acks) AcknowledgeConnection(*c, ack.newest, ack.receivedMask, jobReleased_[k]);
            if (!buildable) continue;
            DataStreamWriter writer(job.buffer);
            if (BuildFor(*c, tick, job.viewer, job.maxBytes, writer, job.stats)) job.length = writer.Length();
        }
    }).Complete();
    for (size_t j = 0; j < jobs.size(); ++j)
        for (const int32_t id : jobReleased_[j]) ForgetDespawn(id);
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

    if (interest_.Radius > 0.0f) DespawnOutOfInterest(*c, viewer);

    // Priority: what the ghost gathered while it waited plus this snapshot's share, which falls
    // with distance; never-sent ghosts go first. Only the grid cells the radius reaches are visited.
    // In two passes: the distance test reads only the grid, which lies in order in memory; the
    // waiting state of the ghosts that pass it is scattered over the connection's table, so the
    // first pass asks for it as it goes and the second finds it fetched.
    candidates.clear();
    thread_local std::vector<Candidate> near;  // priority: the squared distance
    thread_local std::vector<uint8_t> nearOwned;
    near.clear();
    nearOwned.clear();
    const InterestGrid& grid = grid_;
    const float radiusSquared = interest_.Radius * interest_.Radius;
    const ConnectionGhostWait* const waits = c->waits.data();
    const auto consider = [&](const GridEntry& e) {
        const float3 d = e.position - viewer;
        const float distanceSquared = glm::dot(d, d);
        const bool owned = e.owner != 0 && e.owner == networkId;
        if (interest_.Radius > 0.0f && e.hasPosition && !owned && distanceSquared > radiusSquared) return;
        near.push_back({e.ghostId, distanceSquared});
        nearOwned.push_back(owned ? 1 : 0);
        // Fetched now, a whole scan ahead of its use: the table is too large to stay in cache
        // from one connection to the next.
        __builtin_prefetch(&waits[static_cast<size_t>(e.ghostId - 1)]);
    };
    for (const GridEntry& e : grid.everywhere) consider(e);
    if (grid.cellsX > 0) {
        int x0 = 0, x1 = grid.cellsX - 1, z0 = 0, z1 = grid.cellsZ - 1;
        if (std::isfinite(viewer.x) && std::isfinite(viewer.z)) {
            const auto cell = [&](float at, float origin, int count) {
                const float f = std::floor((at - origin) / grid.cellSize);
                return static_cast<int>(std::clamp(f, -1.0f, static_cast<float>(count)));
            };
            x0 = std::max(0, cell(viewer.x - interest_.Radius, grid.originX, grid.cellsX));
            x1 = std::min(grid.cellsX - 1, cell(viewer.x + interest_.Radius, grid.originX, grid.cellsX));
            z0 = std::max(0, cell(viewer.z - interest_.Radius, grid.originZ, grid.cellsZ));
            z1 = std::min(grid.cellsZ - 1, cell(viewer.z + interest_.Radius, grid.originZ, grid.cellsZ));
        }
        for (int z = z0; z <= z1; ++z) {
            const size_t row = static_cast<size_t>(z) * static_cast<size_t>(grid.cellsX);
            const uint32_t end = grid.cellStart[row + static_cast<size_t>(x1) + 1];
            for (uint32_t i = grid.cellStart[row + static_cast<size_t>(x0)]; i < end; ++i) {
                const GridEntry& e = grid.placed[i];
                // The owner's own are taken below, wherever they are.
                if (e.owner == 0 || e.owner != networkId) consider(e);
            }
        }
        const auto own = std::equal_range(grid.owned.begin(), grid.owned.end(), GridEntry{0, networkId, {}, false},
                                          [](const GridEntry& a, const GridEntry& b) { return a.owner < b.owner; });
        if (networkId != 0)
            for (auto it = own.first; it != own.second; ++it) consider(*it);
    }
    const auto byPriority = [](const Candidate& a, const Candidate& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.ghostId < b.ghostId;
    };
    // The connection's own ghosts (its player, character, camera) that are new to it or have
    // waited kOwnGhostMaxWaitTicks go before all others, among themselves by priority. Ranked
    // with the rest, the ghosts never sent yet outrank them for as long as new ones keep coming
    // (a crowd shooting): neither a new character nor the player's link to it reached the owner.
    size_t ownCount = 0;
    for (size_t k = 0; k < near.size(); ++k) {
        const int32_t id = near[k].ghostId;
        const ConnectionGhostWait& w = c->waits[static_cast<size_t>(id - 1)];
        if (w.despawnPending) continue;
        if (relevancy_ && !relevancy_(networkId, id)) continue;
        const float share = 1.0f / (1.0f + std::sqrt(near[k].priority) * interest_.DistanceScale);
        candidates.push_back({id, w.lastSent.IsValid() ? w.priority + share : 1e9f + share});
        if (nearOwned[k] != 0 && (!w.lastSent.IsValid() || tick.TicksSince(w.lastSent) >= kOwnGhostMaxWaitTicks))
            std::swap(candidates[ownCount++], candidates.back());
    }
    std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(ownCount), byPriority);
    const size_t budgetBits = std::min(maxBytes, writer.Capacity()) * 8;
    const DataStreamWriter::State start = writer.SaveState();
    writer.WriteByte(static_cast<uint8_t>(NetworkMessageType::Snapshot));
    writer.WriteUInt(tick.SerializedData());

    // Despawns count against the budget: half of it while ghosts wait, else all that is left
    // after the ghost count.
    const size_t headerBits = writer.LengthInBits();
    const size_t countReserve = 32;
    const size_t despawnBudget = budgetBits > headerBits + countReserve
                                     ? (budgetBits - headerBits - countReserve) / (candidates.empty() ? 1 : 2)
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
    const size_t candidateCount = candidates.size();
    // Only the best few are ever written, so only they are put in priority order (after the own
    // ghosts, in order already); each try writes its best `chosen` from a copy in id order.
    size_t ranked = ownCount;
    const auto pick = [&](size_t count) {
        if (count < candidateCount && count > ranked) {
            std::partial_sort(candidates.begin() + static_cast<std::ptrdiff_t>(ownCount),
                              candidates.begin() + static_cast<std::ptrdiff_t>(count), candidates.end(), byPriority);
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
    for (int attempt = 0; attempt < 4 && chosen > 0;) {
        writer.RestoreState(beforeCount);
        writer.WritePackedUInt(static_cast<uint32_t>(chosen), model);
        const size_t written = WriteGhosts(*c, tick, pick(chosen), budgetBits, writer, encoded);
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
            writer.RestoreState(beforeCount);
            writer.WritePackedUInt(static_cast<uint32_t>(written), model);
            picked.resize(written);
            chosen = WriteGhosts(*c, tick, picked, budgetBits, writer, encoded) == written ? written : 0;
            break;
        }
        chosen = attempt < 2 ? written : (written > 0 ? written - 1 : 0);
        ++attempt;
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

    // Only now that the snapshot is final does the connection's state change.
    SentSnapshot& sent = c->sent[GhostHistorySlot(tick)];
    sent.tick = tick;
    sent.settled = false;
    sent.ghosts.clear();
    sent.despawns.clear();
    // Every candidate keeps what it gathered; the ones sent start again from nothing.
    for (const Candidate& candidate : candidates)
        c->waits[static_cast<size_t>(candidate.ghostId - 1)].priority = candidate.priority;
    for (size_t k = 0; k < chosen; ++k) {
        const int32_t id = picked[k].ghostId;
        ConnectionGhost& cg = c->ghosts[static_cast<size_t>(id - 1)];
        if (!cg.everSent) {
            cg.firstSent = tick;
            AddToScope(*c, id);
        }
        cg.everSent = true;
        c->waits[static_cast<size_t>(id - 1)] = ConnectionGhostWait{0.0f, tick, false};
        sent.ghosts.push_back({id, ghosts_[static_cast<size_t>(id - 1)].spawnTick});
    }
    for (const size_t i : despawns) {
        Despawned& d = c->despawns[i];
        d.lastSent = tick;
        sent.despawns.push_back({d.ghostId, d.spawnTick});
    }
    c->lastWritten = chosen;
    st.ghostsWritten = static_cast<int>(chosen);
    st.ghostsLeftOut = static_cast<int>(candidateCount - chosen);
    st.despawnsWritten = static_cast<int>(despawns.size());
    st.despawnsLeftOut = static_cast<int>(c->despawns.size() - despawns.size());
    return true;
}

}  // namespace bm
