// Server snapshot building: history, acknowledgements, baselines, priority and budget.
#include "engine/net/GhostSnapshotServer.h"

#include "engine/core/Log.h"
#include "engine/net/NetworkProtocol.h"

#include <algorithm>
#include <cstring>

namespace bm {

namespace {
constexpr size_t kHistory = GhostSnapshotLimits::HistoryLength;
}  // namespace

GhostSnapshotServer::GhostSnapshotServer(const GhostCollection& collection) : collection_(collection) {
    filters_ = BuildGhostSendFilters(collection);
    for (int t = 0; t < collection.Count(); ++t) zeroBlobs_.push_back(ZeroGhostBlob(collection.Layout(t)));
}

GhostReference GhostSnapshotServer::Spawn(int templateIndex, int32_t ownerNetworkId, NetworkTick spawnTick) {
    if (templateIndex < 0 || templateIndex >= collection_.Count() ||
        static_cast<int32_t>(ghosts_.size()) >= GhostSnapshotLimits::MaxGhostId) {
        Log::Error("[Ghost] Cannot spawn a ghost of template {0}", templateIndex);
        return {};
    }
    Ghost g;
    g.alive = true;
    g.templateIndex = templateIndex;
    g.owner = ownerNetworkId;
    g.spawnTick = spawnTick.SerializedData();
    g.history.resize(kHistory);
    ghosts_.push_back(std::move(g));
    const auto id = static_cast<int32_t>(ghosts_.size());
    for (Connection& c : connections_) c.ghosts.resize(ghosts_.size());
    return {id, spawnTick.SerializedData()};
}

void GhostSnapshotServer::Despawn(int32_t ghostId) {
    if (!IsAlive(ghostId)) return;
    Ghost& g = ghosts_[static_cast<size_t>(ghostId - 1)];
    g.alive = false;
    g.history.clear();
    g.history.shrink_to_fit();
    for (Connection& c : connections_) {
        if (c.ghosts[static_cast<size_t>(ghostId - 1)].everSent) c.despawns.push_back({ghostId, {}, {}});
    }
}

bool GhostSnapshotServer::IsAlive(int32_t ghostId) const {
    return ghostId >= 1 && ghostId <= static_cast<int32_t>(ghosts_.size()) && ghosts_[static_cast<size_t>(ghostId - 1)].alive;
}

int32_t GhostSnapshotServer::OwnerOf(int32_t ghostId) const {
    return IsAlive(ghostId) ? ghosts_[static_cast<size_t>(ghostId - 1)].owner : 0;
}

void GhostSnapshotServer::SetPosition(int32_t ghostId, float3 position) {
    if (IsAlive(ghostId)) ghosts_[static_cast<size_t>(ghostId - 1)].position = position;
}

void GhostSnapshotServer::Capture(int32_t ghostId, NetworkTick tick, const GhostCaptureView& view,
                                  const GhostSerializerState& state) {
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
    connections_.push_back(std::move(c));
}

void GhostSnapshotServer::RemoveConnection(int32_t networkId) {
    std::erase_if(connections_, [&](const Connection& c) { return c.networkId == networkId; });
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
    std::erase_if(c->despawns, [&](const Despawned& d) {
        return d.firstSent.IsValid() && !d.firstSent.IsNewerThan(c->newestAck);
    });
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

        // Baselines: the newest acked ticks this ghost was sent in that history still holds. A
        // predicted baseline needs three; with fewer, the newest alone.
        NetworkTick base[3];
        const HistorySlot* baseSlot[3] = {};
        int found = 0;
        for (const NetworkTick& t : cg.sentTicks) {
            if (found == 3) break;
            if (!IsAcked(c, t)) continue;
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

bool GhostSnapshotServer::BuildSnapshot(int32_t networkId, NetworkTick tick, float3 viewer, size_t maxBytes,
                                        DataStreamWriter& writer, BuildStats* stats) {
    Connection* c = FindConnection(networkId);
    if (!c || !tick.IsValid()) return false;
    thread_local std::vector<Candidate> candidates;
    thread_local std::vector<uint8_t> predicted;
    const auto& model = StreamCompressionModel::Default();
    BuildStats local;
    BuildStats& st = stats ? *stats : local;
    st = {};

    // Priority: age since last sent, scaled down with distance; never-sent ghosts go first.
    candidates.clear();
    for (size_t i = 0; i < ghosts_.size(); ++i) {
        const Ghost& g = ghosts_[i];
        const auto id = static_cast<int32_t>(i + 1);
        if (!g.alive || !Find(g, tick)) continue;
        if (relevancy_ && !relevancy_(networkId, id)) continue;
        const ConnectionGhost& cg = c->ghosts[i];
        const float age = cg.lastSent.IsValid() ? static_cast<float>(tick.TicksSince(cg.lastSent)) : 1000.0f;
        const float distance = glm::length(g.position - viewer);
        candidates.push_back({id, (age + 1.0f) / (1.0f + distance * 0.05f)});
    }
    const size_t budgetBits = std::min(maxBytes, writer.Capacity()) * 8;
    writer.WriteByte(static_cast<uint8_t>(NetworkMessageType::Snapshot));
    writer.WriteUInt(tick.SerializedData());
    writer.WritePackedUInt(static_cast<uint32_t>(c->despawns.size()), model);
    int32_t previousId = 0;
    std::sort(c->despawns.begin(), c->despawns.end(),
              [](const Despawned& a, const Despawned& b) { return a.ghostId < b.ghostId; });
    for (Despawned& d : c->despawns) {
        writer.WritePackedUInt(static_cast<uint32_t>(d.ghostId - previousId - 1), model);
        previousId = d.ghostId;
        if (!d.firstSent.IsValid()) d.firstSent = tick;
        d.lastSent = tick;
    }
    st.despawnsWritten = static_cast<int>(c->despawns.size());
    if (writer.HasFailedWrites() || writer.LengthInBits() > budgetBits) return false;

    // Take ghosts by priority while they fit, but write them in id order so that ids cost little:
    // write the best `chosen` in id order, and when the budget cuts in, retry with as many as fit.
    const DataStreamWriter::State beforeCount = writer.SaveState();
    const size_t candidateCount = candidates.size();
    size_t chosen = candidateCount;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.priority != b.priority ? a.priority > b.priority : a.ghostId < b.ghostId;
        });
        std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(chosen),
                  [](const Candidate& a, const Candidate& b) { return a.ghostId < b.ghostId; });
        writer.RestoreState(beforeCount);
        writer.WritePackedUInt(static_cast<uint32_t>(chosen), model);
        const size_t written = WriteGhosts(*c, tick, std::span(candidates.data(), chosen), budgetBits, writer, predicted);
        if (written == chosen) break;
        chosen = attempt < 2 ? written : (written > 0 ? written - 1 : 0);
        if (attempt == 3) {
            writer.RestoreState(beforeCount);
            writer.WritePackedUInt(0, model);
            chosen = 0;
        }
    }
    if (writer.HasFailedWrites()) return false;

    for (size_t k = 0; k < chosen; ++k) {
        ConnectionGhost& cg = c->ghosts[static_cast<size_t>(candidates[k].ghostId - 1)];
        std::move_backward(std::begin(cg.sentTicks), std::end(cg.sentTicks) - 1, std::end(cg.sentTicks));
        cg.sentTicks[0] = tick;
        cg.lastSent = tick;
        cg.everSent = true;
    }
    st.ghostsWritten = static_cast<int>(chosen);
    st.ghostsLeftOut = static_cast<int>(candidateCount - chosen);
    return true;
}

}  // namespace bm
