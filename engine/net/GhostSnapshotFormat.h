// The per-ghost part of the snapshot packet, shared by the server's writer and the client's
// reader, and the snapshot data blob both ends keep per ghost and tick.
//
// Packet: type(u8 = Snapshot) tick(u32 raw) despawnCount(packed) despawned ghost ids (packed,
// each as its distance from the one before, less one) ghostCount(packed), then per ghost, in rising id order:
//   id distance from the previous ghost, less one (packed)
//   1 bit: same baselines as the previous ghost; else baseline0/1/2 tick distances (packed,
//     0 = none: baseline0 none means a full ghost against zeros; 1 and 2 give a predicted baseline)
//   full ghost only: template index (packed), spawn tick (u32 raw), owner network id (packed
//     signed delta against 0)
//   1 bit: any change-mask bit set; then the ghost's change-mask bits
//   with replicated enabled bits: 1 bit changed, then one bit each
//   the changed groups of every component sent to this connection
//   each buffer: element count (packed delta against the baseline's), then per element its
//     mask bits and changed groups against the baseline's element at that index (zeros beyond)
#pragma once

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/GhostChangeMask.h"
#include "engine/net/GhostCollection.h"
#include "engine/net/GhostDeltaPredictor.h"
#include "engine/net/NetworkTick.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bm {

struct GhostSnapshotLimits {
    static constexpr int MaxBufferElements = 64;
    static constexpr int MaxChangeMaskWords = 16;  // 512 change-mask bits per ghost
    // Ticks of snapshot data per ghost on each end: the whole window the acknowledgement mask
    // covers, so a baseline acknowledged after a long round trip (a second at 60 Hz) is still held.
    static constexpr int HistoryLength = 64;
    static constexpr int32_t MaxGhostId = 1 << 24;
};

// Where a tick's data sits in a ghost's ring of HistoryLength ticks.
inline size_t GhostHistorySlot(NetworkTick tick) {
    return tick.TickIndexForValidTick() % static_cast<size_t>(GhostSnapshotLimits::HistoryLength);
}

// Blob: fixed component records, then EnabledCount bytes padded to 4, then per buffer a u32
// element count and the element records.
class GhostBlob {
public:
    static size_t EnabledOffset(const GhostTemplateLayout& l) { return static_cast<size_t>(l.FixedSize); }
    static size_t BuffersOffset(const GhostTemplateLayout& l) {
        return EnabledOffset(l) + ((static_cast<size_t>(l.EnabledCount) + 3u) & ~size_t{3});
    }
    // Offset of buffer b's count word inside blob (which must be well formed).
    static size_t BufferOffset(const GhostTemplateLayout& l, std::span<const uint8_t> blob, int buffer);
    static uint32_t BufferCount(const GhostTemplateLayout& l, std::span<const uint8_t> blob, int buffer);
    static size_t SizeWithoutBuffers(const GhostTemplateLayout& l) { return BuffersOffset(l) + 4u * l.BufferCount; }
};

// Which of a ghost's components go to a connection: by each serializer's send mask and owner rule.
std::vector<uint8_t> GhostSendFilter(const GhostTemplateLayout& layout, bool isOwner, bool predicted);

// Per template of a collection, the filters of [a connection that interpolates the ghost, its
// owner]: the owner predicts its ghosts; everyone else interpolates them.
using GhostSendFilters = std::vector<std::array<std::vector<uint8_t>, 2>>;
GhostSendFilters BuildGhostSendFilters(const GhostCollection& collection);

// baseline0 is the baseline as the writer used it (already predicted when b1 and b2 were given);
// the reader gets the same. Both return false for what cannot be coded (the reader: malformed).
bool WriteGhostData(DataStreamWriter& writer, const StreamCompressionModel& model, const GhostTemplateLayout& layout,
                    std::span<const uint8_t> filter, std::span<const uint8_t> blob, std::span<const uint8_t> baseline);
bool ReadGhostData(DataStreamReader& reader, const StreamCompressionModel& model, const GhostTemplateLayout& layout,
                   std::span<const uint8_t> filter, std::span<const uint8_t> baseline, std::vector<uint8_t>& out);

// The predicted baseline of a blob: b0 with every component's integer members predicted from b1
// and b2; buffers as in b0.
void PredictGhostBaseline(const GhostTemplateLayout& layout, std::span<const uint8_t> b0, std::span<const uint8_t> b1,
                          std::span<const uint8_t> b2, const GhostDeltaPredictor& predictor, std::vector<uint8_t>& out);

// An all-zero blob without buffer elements: the baseline of a full ghost.
std::vector<uint8_t> ZeroGhostBlob(const GhostTemplateLayout& layout);

}  // namespace bm
