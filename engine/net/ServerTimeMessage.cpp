// Codec of the server time message.
#include "engine/net/ServerTimeMessage.h"

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/NetworkProtocol.h"

namespace bm {

// Writes and reads a fixed 11-byte message; both directions must keep the same field order, since
// nothing in the bytes names the fields.
std::vector<uint8_t> ServerTimeMessage::Encode() const {
    std::vector<uint8_t> bytes(Size);
    EncodeInto(bytes);
    return bytes;
}

void ServerTimeMessage::EncodeInto(std::span<uint8_t> bytes) const {
    DataStreamWriter w(bytes);
    w.WriteByte(static_cast<uint8_t>(NetworkMessageType::ServerTime));
    w.WriteUInt(serverTick.SerializedData());
    w.WriteUInt(newestCommandTick.SerializedData());
    w.WriteShort(commandAge);
}

std::optional<ServerTimeMessage> ServerTimeMessage::Decode(std::span<const uint8_t> packet) {
    // The exact size test runs first, so packet[0] is not touched on an empty span and the reads
    // below cannot run short.
    if (packet.size() != Size || packet[0] != static_cast<uint8_t>(NetworkMessageType::ServerTime)) return std::nullopt;
    DataStreamReader r(packet);
    r.ReadByte();
    ServerTimeMessage m;
    m.serverTick = NetworkTick::FromSerialized(r.ReadUInt());
    m.newestCommandTick = NetworkTick::FromSerialized(r.ReadUInt());
    m.commandAge = r.ReadShort();
    // Only the server tick is required; an invalid newestCommandTick still decodes.
    if (!m.serverTick.IsValid()) return std::nullopt;
    return m;
}

}  // namespace bm
