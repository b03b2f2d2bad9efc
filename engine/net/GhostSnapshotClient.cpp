// Client snapshot reading: decode into a staging list, check everything, then apply.
#include "engine/net/GhostSnapshotClient.h"

#include "engine/core/Log.h"
#include "engine/net/NetworkProtocol.h"

#include <bit>

namespace bm {

namespace {
// Decodes a snapshot into staging storage, then applies it to the ghost table and moves the
// receive mask on. Decode changes no ghost: it fills despawns_ and decoded_, and Receive touches
// ghosts_ only once the whole packet has passed. A ghost comes either in full, coded against a
// zero blob, or as a delta against one or three earlier ticks, which are looked up in that ghost's
// own history ring. Store fills that ring, so what is applied now is the baseline of later
// packets.
constexpr size_t kHistory = GhostSnapshotLimits::HistoryLength;
}  // namespace

// Many ticks share one slot of the ring, so the tick kept in the slot decides whether the data is
// the one asked for or that of another tick.
const std::vector<uint8_t>* GhostSnapshotClient::Ghost::At(NetworkTick tick) const {
    if (!tick.IsValid() || history.empty()) return nullptr;
    const Slot& s = history[GhostHistorySlot(tick)];
    return s.tick == tick ? &s.blob : nullptr;
}

// Shifts heldMask so that bit 0 stands for the tick asked for, then takes the lowest set bit. With
// newestTick 100 and ticks 100 and 97 held (mask 1001 in binary), asking for 98 gives back = 2, a
// shifted mask of 10, one trailing zero, and so 100 - 3 = 97.
NetworkTick GhostSnapshotClient::Ghost::HeldAtOrBefore(NetworkTick tick) const {
    if (!tick.IsValid() || !newestTick.IsValid() || heldMask == 0) return {};
    const int32_t back = newestTick.TicksSince(tick);
    if (back <= 0) return newestTick;
    if (back >= static_cast<int32_t>(kHistory)) return {};
    const uint64_t older = heldMask >> back;
    if (older == 0) return {};
    return newestTick - static_cast<uint32_t>(back + std::countr_zero(older));
}

GhostSnapshotClient::GhostSnapshotClient(const GhostCollection& collection, int32_t networkId)
    : collection_(collection), networkId_(networkId) {
    SyncWithCollection();
}

void GhostSnapshotClient::SyncWithCollection() {
    // The count is compared too: collectionHash_ starts at 0, and a collection that hashes to 0
    // must still get its filters and zero blobs.
    if (collectionHash_ == collection_.Hash() && filters_.size() == static_cast<size_t>(collection_.Count())) return;
    collectionHash_ = collection_.Hash();
    filters_ = BuildGhostSendFilters(collection_);
    zeroBlobs_.clear();
    for (int t = 0; t < collection_.Count(); ++t) zeroBlobs_.push_back(ZeroGhostBlob(collection_.Layout(t)));
    // The ghosts stay spawned but hold no data, so a delta for one of them fails in Decode until
    // the ghost has come in full again.
    for (Ghost& g : ghosts_) {
        g.history.clear();
        g.newestTick = NetworkTick();
        g.heldMask = 0;
    }
}

bool GhostSnapshotClient::Decode(std::span<const uint8_t> packet, NetworkTick& tick, bool& stale) {
    const auto& model = StreamCompressionModel::Default();
    if (packet.size() < 5 || packet[0] != static_cast<uint8_t>(NetworkMessageType::Snapshot)) return false;
    DataStreamReader r(packet);
    r.ReadByte();
    tick = NetworkTick::FromSerialized(r.ReadUInt());
    if (!tick.IsValid()) return false;
    // A snapshot at or before one already applied (reordered or duplicated) says nothing new.
    if (newestTick_.IsValid() && !tick.IsNewerThan(newestTick_)) {
        stale = true;
        return false;
    }

    const uint32_t despawnCount = r.ReadPackedUInt(model);
    // Ids start at 1 and rise strictly, so a longer list could not be valid.
    if (r.HasFailedReads() || despawnCount > static_cast<uint32_t>(GhostSnapshotLimits::MaxGhostId)) return false;
    int64_t id = 0;
    for (uint32_t i = 0; i < despawnCount; ++i) {
        // Ids travel as the gap to the previous id less one: 3, 4, 9 are sent as 2, 0, 4. A
        // repeated id or id 0 therefore cannot be expressed. The sum is 64 bits wide so that the
        // largest gap does not wrap to 0.
        const uint64_t step = uint64_t{r.ReadPackedUInt(model)} + 1;
        id += static_cast<int64_t>(step);
        if (r.HasFailedReads() || id > GhostSnapshotLimits::MaxGhostId) return false;
        despawns_.push_back(static_cast<int32_t>(id));
    }

    const uint32_t ghostCount = r.ReadPackedUInt(model);
    // Every ghost costs at least a few bits, which bounds the count by the packet's size.
    if (r.HasFailedReads() || ghostCount > r.RemainingBits()) return false;
    id = 0;
    // Kept across ghosts: one with the "same" bit set reuses the distances of the ghost before it,
    // which is why the first ghost may not set it.
    uint32_t distances[3] = {};
    for (uint32_t i = 0; i < ghostCount; ++i) {
        if (decodedCount_ == decoded_.size()) decoded_.emplace_back();
        Decoded& d = decoded_[decodedCount_];
        d.full = false;
        d.spawnTick = 0;
        const uint64_t step = uint64_t{r.ReadPackedUInt(model)} + 1;
        id += static_cast<int64_t>(step);
        if (r.HasFailedReads() || id > GhostSnapshotLimits::MaxGhostId) return false;
        d.ghostId = static_cast<int32_t>(id);
        const bool same = r.ReadRawBits(1) != 0;
        if (same && i == 0) return false;
        if (!same)
            for (uint32_t& distance : distances) distance = r.ReadPackedUInt(model);
        if (r.HasFailedReads()) return false;

        std::span<const uint8_t> baseline;
        const Ghost* known = Find(d.ghostId);
        // Distance 0 would name the tick being read, so it marks a ghost sent in full, with its
        // template, spawn tick and owner; the other two distances must then be 0 as well.
        if (distances[0] == 0) {
            if (distances[1] != 0 || distances[2] != 0) return false;
            d.full = true;
            const uint32_t templateIndex = r.ReadPackedUInt(model);
            d.spawnTick = r.ReadUInt();
            d.owner = r.ReadPackedIntDelta(0, model);
            if (r.HasFailedReads() || templateIndex >= static_cast<uint32_t>(collection_.Count()) || d.spawnTick == 0)
                return false;
            d.templateIndex = static_cast<int>(templateIndex);
            baseline = zeroBlobs_[templateIndex];
        } else {
            // A delta needs a ghost that is already spawned, and either one baseline or all three.
            // At tick 200, distances 2, 4, 6 name the data of ticks 198, 196 and 194.
            if (!known || (distances[1] == 0) != (distances[2] == 0)) return false;
            d.templateIndex = known->templateIndex;
            d.owner = known->owner;
            const std::vector<uint8_t>* b0 = known->At(tick - distances[0]);
            if (!b0) return false;
            if (distances[1] != 0) {
                const std::vector<uint8_t>* b1 = known->At(tick - distances[1]);
                const std::vector<uint8_t>* b2 = known->At(tick - distances[2]);
                if (!b1 || !b2) return false;
                const GhostDeltaPredictor predictor(tick, tick - distances[0], tick - distances[1], tick - distances[2]);
                PredictGhostBaseline(collection_.Layout(d.templateIndex), *b0, *b1, *b2, predictor, predicted_);
                baseline = predicted_;
            } else {
                baseline = *b0;
            }
        }
        // Owner 0 means unowned and must not match a network id of 0. The filter picked here has
        // to equal the one the packet was written with, or the bits that follow are read as the
        // wrong components.
        const bool isOwner = d.owner != 0 && d.owner == networkId_;
        const auto& filter = filters_[static_cast<size_t>(d.templateIndex)][isOwner ? 1 : 0];
        if (!ReadGhostData(r, model, collection_.Layout(d.templateIndex), filter, baseline, d.blob)) return false;
        ++decodedCount_;
    }
    // Only the zero padding of the last byte may follow.
    return !r.HasFailedReads() && r.RemainingBits() < 8;
}

// The caller's blob gets the slot's old bytes in exchange, so its content is stale afterwards and
// good only as storage.
void GhostSnapshotClient::Store(Ghost& g, NetworkTick tick, std::vector<uint8_t>& blob) {
    if (g.history.empty()) g.history.resize(kHistory);
    Ghost::Slot& slot = g.history[GhostHistorySlot(tick)];
    slot.tick = tick;
    slot.blob.swap(blob);
    // Ticks only ever rise: an older snapshot than the newest applied is never stored.
    if (g.newestTick.IsValid() && tick.IsNewerThan(g.newestTick)) {
        const int32_t shift = tick.TicksSince(g.newestTick);
        // Shifting a 64-bit value by 64 or more is undefined, hence the test. With ticks 50 and 48
        // held (101 in binary), storing 53 gives 101001: ticks 53, 50 and 48.
        g.heldMask = (shift >= 64 ? 0 : g.heldMask << shift) | 1u;
        g.newestTick = tick;
    } else if (!g.newestTick.IsValid()) {
        g.heldMask = 1u;
        g.newestTick = tick;
    }
}

bool GhostSnapshotClient::Receive(std::span<const uint8_t> packet) {
    // Must precede Decode, which indexes filters_ and zeroBlobs_ by template.
    SyncWithCollection();
    NetworkTick tick;
    despawns_.clear();
    decodedCount_ = 0;
    bool stale = false;
    if (!Decode(packet, tick, stale)) {
        if (stale) {
            ++stale_;
        } else {
            ++malformed_;
        }
        return false;
    }
    for (const int32_t id : despawns_) {
        const Ghost* g = ghosts_.Find(id);
        if (g == nullptr) continue;
        // The hook runs before Erase because g points into the table.
        if (onDespawn_) onDespawn_(*g);
        ghosts_.Erase(id);
    }
    for (size_t i = 0; i < decodedCount_; ++i) {
        Decoded& d = decoded_[i];
        Ghost* g = ghosts_.Find(d.ghostId);
        if (d.full && g != nullptr && g->id.SpawnTick != d.spawnTick) {
            // The id now names another ghost: the old one is gone.
            if (onDespawn_) onDespawn_(*g);
            ghosts_.Erase(d.ghostId);
            g = nullptr;
        }
        if (g == nullptr) {
            if (!d.full) continue;  // cannot happen: decoding found its baseline
            Ghost fresh;
            fresh.id = {d.ghostId, d.spawnTick};
            fresh.templateIndex = d.templateIndex;
            fresh.owner = d.owner;
            fresh.predicted = d.owner != 0 && d.owner == networkId_;
            Ghost& added = ghosts_.Insert(d.ghostId, std::move(fresh));
            Store(added, tick, d.blob);
            // Called after Store, so the hook already finds the first data through Newest().
            if (onSpawn_) onSpawn_(added);
            continue;
        }
        Store(*g, tick, d.blob);
    }
    if (newestTick_.IsValid()) {
        const int32_t shift = tick.TicksSince(newestTick_);
        // The shift is positive here, since Decode turned away every tick that is not newer than
        // newestTick_.
        receivedMask_ = (shift >= 64 ? 0 : receivedMask_ << shift) | 1u;
    } else {
        receivedMask_ = 1u;
    }
    newestTick_ = tick;
    return true;
}

}  // namespace bm
