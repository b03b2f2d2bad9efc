// The client's acknowledgement of snapshots, on the unsequenced channel: which snapshot ticks it
// applied, so that the server codes against baselines the client holds.
//   type(u8 = SnapshotAck) newestTick(u32 raw, valid) receivedMask(u64, bit i: newestTick - i)
// Every ack repeats the last 64 ticks, so a lost one costs nothing.
#pragma once

#include "engine/net/NetworkTick.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bm {

struct GhostSnapshotAck {
    static constexpr size_t Size = 1 + 4 + 8;

    NetworkTick newestTick;
    uint64_t receivedMask = 0;

    std::vector<uint8_t> Encode() const;
    // Nullopt for a message of the wrong size or type, or with an invalid tick.
    static std::optional<GhostSnapshotAck> Decode(std::span<const uint8_t> packet);
};

}  // namespace bm
