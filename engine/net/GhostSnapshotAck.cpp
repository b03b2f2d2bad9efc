// Snapshot acknowledgement codec.
#include "engine/net/GhostSnapshotAck.h"

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/NetworkProtocol.h"

#include <array>

namespace bm {

// Turns an acknowledgement into a fixed 13-byte message and back. No field is tagged, so both
// directions must keep one order: type byte, raw tick, then the mask as its low and high 32-bit
// halves.
std::vector<uint8_t> GhostSnapshotAck::Encode() const {
    std::array<uint8_t, Size> buffer{};
    DataStreamWriter w(buffer);
    w.WriteByte(static_cast<uint8_t>(NetworkMessageType::SnapshotAck));
    w.WriteUInt(newestTick.SerializedData());
    w.WriteUInt(static_cast<uint32_t>(receivedMask));
    w.WriteUInt(static_cast<uint32_t>(receivedMask >> 32));
    const auto span = w.AsSpan();
    return {span.begin(), span.end()};
}

std::optional<GhostSnapshotAck> GhostSnapshotAck::Decode(std::span<const uint8_t> packet) {
    // The exact size is tested first, so packet[0] is not read from an empty packet and the reads
    // below find all their bytes.
    if (packet.size() != Size || packet[0] != static_cast<uint8_t>(NetworkMessageType::SnapshotAck)) return std::nullopt;
    DataStreamReader r(packet);
    r.ReadByte();
    GhostSnapshotAck ack;
    ack.newestTick = NetworkTick::FromSerialized(r.ReadUInt());
    const uint64_t low = r.ReadUInt();
    const uint64_t high = r.ReadUInt();
    ack.receivedMask = low | (high << 32);
    if (r.HasFailedReads() || !ack.newestTick.IsValid()) return std::nullopt;
    return ack;
}

}  // namespace bm
