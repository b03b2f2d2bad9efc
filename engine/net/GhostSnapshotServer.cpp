// Server snapshot building: history, acknowledgements, baselines, priority and budget.
#include "engine/net/GhostSnapshotServer.h"

#include "engine/core/Log.h"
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
        id = static_cast<int32_t>(ghosts_.size());
        for (Connection& c : connections_) c.ghosts.resize(ghosts_.size());
    }
    Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
    g.alive = true;
    g.templateIndex = templateIndex;
    g.owner = ownerNetworkId;
    g.spawnTick = spawnTick.SerializedData();
    g.position = {};
    g.hasPosition = false;
    g.history.assign(kHistory, HistorySlot{});
    g.pendingDespawns = 0;
    g.liveIndex = live_.size();
    live_.push_back(id);
    for (Connection& c : connections_) c.ghosts[static_cast<size_t>(id - 1)] = ConnectionGhost{};
    return {id, spawnTick.SerializedData()};
}

void GhostSnapshotServer::Despawn(int32_t ghostId) {
    if (!IsAlive(ghostId)) return;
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
        }
        cg = ConnectionGhost{};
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
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    g.position = position;
    g.hasPosition = true;
}

void GhostSnapshotServer::Capture(int32_t ghostId, NetworkTick tick, const GhostCaptureView& view,
                                  const GhostSerializerState& state) {
    SyncWithCollection();
    if (!IsAlive(ghostId) || !tick.IsValid()) return;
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
    c.sent.resize(kHistory);
    connections_.push_back(std::move(c));
}

void GhostSnapshotServer::RemoveConnection(int32_t networkId) {
    Connection* c = FindConnection(networkId);
    if (c == nullptr) return;
    // Nobody waits for this connection's acknowledgements any more.
    for (const Despawned& d : c->despawns) ForgetDespawn(d.ghostId);
    std::erase_if(connections_, [&](const Connection& other) { return other.networkId == networkId; });
}

GhostSnapshotServer::Connection* GhostSnapshotServer::FindConnection(int32_t networkId) {
    for (Connection& c : connections_)
        if (c.networkId == networkId) return &c;
    return nullptr;
}

void GhostSnapshotServer::Acknowledge(int32_t networkId, NetworkTick newest, uint64_t receivedMask) {
    Connection* c = FindConnection(networkId);
    if (!c || !newest.IsValid()) return;
    if (!c->newestAck.IsValid() || newest.IsNewerThan(c->newestAck)) {
        const int32_t shift = c->newestAck.IsValid() ? newest.TicksSince(c->newestAck) : 64;
        c->ackMask = (shift >= 64 ? 0 : c->ackMask << shift) | receivedMask | 1u;
        c->newestAck = newest;
    } else {
        // An older acknowledgement that arrived late still adds what it knew.
        const int32_t back = c->newestAck.TicksSince(newest);
        if (back < 64) c->ackMask |= (receivedMask | 1u) << back;
    }
    for (SentSnapshot& sent : c->sent)
        if (!sent.settled && IsAcked(*c, sent.tick)) Settle(*c, sent);
}

void GhostSnapshotServer::Settle(Connection& c, SentSnapshot& sent) {
    // The client holds each of these ghosts' data of this tick: a baseline for the next ones.
    for (const SentGhost& s : sent.ghosts) {
        if (!IsAlive(s.ghostId) || ghosts_[static_cast<size_t>(s.ghostId - 1)].spawnTick != s.spawnTick) continue;
        NetworkTick* acked = c.ghosts[static_cast<size_t>(s.ghostId - 1)].acked;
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
        ForgetDespawn(s.ghostId);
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

size_t GhostSnapshotServer::WriteGhosts(Connection& c, NetworkTick tick, std::span<const Candidate> chosen,
                                        size_t budgetBits, DataStreamWriter& writer,
                                        std::vector<uint8_t>& predicted) const {
    const auto& model = StreamCompressionModel::Default();
    int32_t previousId = 0;
    NetworkTick previousBase[3];
    bool first = true;
    size_t written = 0;
    for (const Candidate& candidate : chosen) {
        const int32_t id = candidate.ghostId;
        const Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
        const ConnectionGhost& cg = c.ghosts[static_cast<size_t>(id - 1)];
        const GhostTemplateLayout& layout = collection_.Layout(g.templateIndex);
        const HistorySlot* current = Find(g, tick);

        // Baselines: the newest acknowledged ticks this ghost was sent in that history still
        // holds. A predicted baseline needs three; with fewer, the newest alone.
        NetworkTick base[3];
        const HistorySlot* baseSlot[3] = {};
        int found = 0;
        for (const NetworkTick& t : cg.acked) {
            if (found == 3) break;
            if (!tick.IsNewerThan(t)) continue;
            if (const HistorySlot* s = Find(g, t)) {
                base[found] = t;
                baseSlot[found++] = s;
            }
        }
        if (found == 2 || (!usePredicted_ && found > 1)) {
            found = 1;
            base[1] = base[2] = NetworkTick();
        }

        const DataStreamWriter::State beforeGhost = writer.SaveState();
        writer.WritePackedUInt(static_cast<uint32_t>(id - previousId - 1), model);
        const bool same = !first && base[0] == previousBase[0] && base[1] == previousBase[1] && base[2] == previousBase[2];
        writer.WriteRawBits(same, 1);
        if (!same) {
            for (int b = 0; b < 3; ++b)
                writer.WritePackedUInt(b < found ? static_cast<uint32_t>(tick.TicksSince(base[b])) : 0u, model);
        }

        const bool isOwner = g.owner != 0 && g.owner == c.networkId;
        const std::vector<uint8_t>& filter = filters_[static_cast<size_t>(g.templateIndex)][isOwner ? 1 : 0];
        std::span<const uint8_t> baseline;
        if (found == 0) {
            writer.WritePackedUInt(static_cast<uint32_t>(g.templateIndex), model);
            writer.WriteUInt(g.spawnTick);
            writer.WritePackedIntDelta(g.owner, 0, model);
            baseline = zeroBlobs_[static_cast<size_t>(g.templateIndex)];
        } else if (found == 3) {
            const GhostDeltaPredictor predictor(tick, base[0], base[1], base[2]);
            PredictGhostBaseline(layout, baseSlot[0]->blob, baseSlot[1]->blob, baseSlot[2]->blob, predictor, predicted);
            baseline = predicted;
        } else {
            baseline = baseSlot[0]->blob;
        }
        WriteGhostData(writer, model, layout, filter, current->blob, baseline);
        if (writer.HasFailedWrites() || writer.LengthInBits() > budgetBits) {
            writer.RestoreState(beforeGhost);
            break;
        }
        for (int b = 0; b < 3; ++b) previousBase[b] = base[b];
        first = false;
        previousId = id;
        ++written;
    }
    return written;
}

std::vector<size_t> GhostSnapshotServer::ChooseDespawns(const Connection& c, size_t budgetBits) const {
    const auto& model = StreamCompressionModel::Default();
    std::vector<size_t> order(c.despawns.size());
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
    const auto cost = [&](size_t count, std::vector<size_t>& picked) {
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
    std::vector<size_t> picked;
    size_t low = 0, high = order.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (cost(mid, picked) <= budgetBits) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    cost(low, picked);
    return picked;
}

bool GhostSnapshotServer::BuildSnapshot(int32_t networkId, NetworkTick tick, float3 viewer, size_t maxBytes,
                                        DataStreamWriter& writer, BuildStats* stats) {
    Connection* c = FindConnection(networkId);
    if (!c || !tick.IsValid() || filters_.size() != static_cast<size_t>(collection_.Count())) return false;
    thread_local std::vector<Candidate> candidates;
    thread_local std::vector<Candidate> picked;
    thread_local std::vector<uint8_t> predicted;
    const auto& model = StreamCompressionModel::Default();
    BuildStats local;
    BuildStats& st = stats ? *stats : local;
    st = {};

    // Priority: what the ghost gathered while it waited plus this snapshot's share, which falls
    // with distance; never-sent ghosts go first.
    candidates.clear();
    const float radiusSquared = interest_.Radius * interest_.Radius;
    for (const int32_t id : live_) {
        const Ghost& g = ghosts_[static_cast<size_t>(id - 1)];
        if (!Find(g, tick)) continue;
        const float distanceSquared = glm::dot(g.position - viewer, g.position - viewer);
        const bool owned = g.owner != 0 && g.owner == networkId;
        if (interest_.Radius > 0.0f && g.hasPosition && !owned && distanceSquared > radiusSquared) continue;
        if (relevancy_ && !relevancy_(networkId, id)) continue;
        const ConnectionGhost& cg = c->ghosts[static_cast<size_t>(id - 1)];
        const float share = 1.0f / (1.0f + std::sqrt(distanceSquared) * interest_.DistanceScale);
        candidates.push_back({id, cg.lastSent.IsValid() ? cg.priority + share : 1e9f + share});
    }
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
    const std::vector<size_t> despawns = ChooseDespawns(*c, despawnBudget);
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
    const auto byPriority = [](const Candidate& a, const Candidate& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.ghostId < b.ghostId;
    };
    // Sorted by priority once; each try writes its best `chosen` from a copy in id order.
    std::sort(candidates.begin(), candidates.end(), byPriority);
    const auto pick = [&](size_t count) {
        picked.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(picked.begin(), picked.end(), [](const Candidate& a, const Candidate& b) { return a.ghostId < b.ghostId; });
        return std::span<const Candidate>(picked);
    };
    size_t chosen = candidateCount;
    for (int attempt = 0; attempt < 4 && chosen > 0; ++attempt) {
        writer.RestoreState(beforeCount);
        writer.WritePackedUInt(static_cast<uint32_t>(chosen), model);
        const size_t written = WriteGhosts(*c, tick, pick(chosen), budgetBits, writer, predicted);
        if (written == chosen) break;
        if (attempt == 3) {
            // Keep what fitted of the last try: the same ghosts in the same order fit again under
            // a smaller count, so every snapshot makes progress.
            writer.RestoreState(beforeCount);
            writer.WritePackedUInt(static_cast<uint32_t>(written), model);
            picked.resize(written);
            chosen = WriteGhosts(*c, tick, picked, budgetBits, writer, predicted) == written ? written : 0;
            break;
        }
        chosen = attempt < 2 ? written : (written > 0 ? written - 1 : 0);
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
            if (WriteGhosts(*c, tick, pick(1), limit, writer, predicted) == 1) {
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
        c->ghosts[static_cast<size_t>(candidate.ghostId - 1)].priority = candidate.priority;
    for (size_t k = 0; k < chosen; ++k) {
        const int32_t id = picked[k].ghostId;
        ConnectionGhost& cg = c->ghosts[static_cast<size_t>(id - 1)];
        cg.lastSent = tick;
        cg.everSent = true;
        cg.priority = 0.0f;
        sent.ghosts.push_back({id, ghosts_[static_cast<size_t>(id - 1)].spawnTick});
    }
    for (const size_t i : despawns) {
        Despawned& d = c->despawns[i];
        d.lastSent = tick;
        sent.despawns.push_back({d.ghostId, d.spawnTick});
    }
    st.ghostsWritten = static_cast<int>(chosen);
    st.ghostsLeftOut = static_cast<int>(candidateCount - chosen);
    st.despawnsWritten = static_cast<int>(despawns.size());
    st.despawnsLeftOut = static_cast<int>(c->despawns.size() - despawns.size());
    return true;
}

}  // namespace bm
