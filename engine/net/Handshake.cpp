// Handshake message codecs; every decoder insists on the exact length.
#include "engine/net/Handshake.h"

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/NetworkProtocol.h"

namespace bm {

namespace {
// Turns the three handshake messages into byte vectors and back. No field is tagged in the bytes,
// so each Encode and its Decode must keep the same fields in the same order, and these sizes must
// change with them. Decoders check type and length before reading, and return nullopt instead of a
// partly filled message.
constexpr size_t kRequestFixedSize = 1 + 4 + 8 + 8 + 2;
constexpr size_t kAcceptSize = 1 + 4 + 4 + 2 + 2 + 1;
constexpr size_t kRefuseSize = 2;

// The empty test must come first, since reading packet[0] of an empty span is undefined.
bool StartsWith(std::span<const uint8_t> packet, NetworkMessageType type) {
    return !packet.empty() && packet[0] == static_cast<uint8_t>(type);
}
}  // namespace

std::vector<uint8_t> HandshakeRequest::Encode() const {
    // A 600-byte token goes out as its first 512 bytes, with no error; the cap matches the limit
    // Decode enforces.
    const size_t tokenSize = std::min(token.size(), MaxTokenSize);
    std::vector<uint8_t> bytes(kRequestFixedSize + tokenSize);
    DataStreamWriter w(bytes);
    w.WriteByte(static_cast<uint8_t>(NetworkMessageType::Handshake));
    w.WriteUInt(protocolVersion);
    w.WriteULong(rpcCollectionHash);
    w.WriteULong(ghostCollectionHash);
    w.WriteUShort(static_cast<uint16_t>(tokenSize));
    w.WriteBytes({token.data(), tokenSize});
    return bytes;
}

std::optional<HandshakeRequest> HandshakeRequest::Decode(std::span<const uint8_t> packet) {
    // Only a minimum of 23 bytes can be checked until the token length is read.
    if (!StartsWith(packet, NetworkMessageType::Handshake) || packet.size() < kRequestFixedSize) return std::nullopt;
    DataStreamReader r(packet);
    r.ReadByte();
    HandshakeRequest request;
    request.protocolVersion = r.ReadUInt();
    request.rpcCollectionHash = r.ReadULong();
    request.ghostCollectionHash = r.ReadULong();
    const uint16_t tokenSize = r.ReadUShort();
    // Checked before the resize, so the claimed length must match the bytes present: a 28-byte
    // packet has to claim 5.
    if (tokenSize > MaxTokenSize || packet.size() != kRequestFixedSize + tokenSize) return std::nullopt;
    request.token.resize(tokenSize);
    r.ReadBytes(request.token);
    if (r.HasFailedReads()) return std::nullopt;
    return request;
}

std::vector<uint8_t> HandshakeAccept::Encode() const {
    std::vector<uint8_t> bytes(kAcceptSize);
    DataStreamWriter w(bytes);
    w.WriteByte(static_cast<uint8_t>(NetworkMessageType::HandshakeAccept));
    w.WriteInt(networkId);
    w.WriteUInt(serverTick.SerializedData());
    w.WriteUShort(simulationTickRate);
    w.WriteUShort(networkTickRate);
    w.WriteByte(fixedStepRatio);
    return bytes;
}

std::optional<HandshakeAccept> HandshakeAccept::Decode(std::span<const uint8_t> packet) {
    if (!StartsWith(packet, NetworkMessageType::HandshakeAccept) || packet.size() != kAcceptSize) return std::nullopt;
    DataStreamReader r(packet);
    r.ReadByte();
    HandshakeAccept accept;
    accept.networkId = r.ReadInt();
    accept.serverTick = NetworkTick::FromSerialized(r.ReadUInt());
    accept.simulationTickRate = r.ReadUShort();
    accept.networkTickRate = r.ReadUShort();
    accept.fixedStepRatio = r.ReadByte();
    // Encode doesn't check these values, so a default-constructed accept encodes but is rejected
    // here.
    if (r.HasFailedReads() || accept.networkId <= 0 || accept.simulationTickRate == 0 ||
        accept.networkTickRate == 0 || accept.fixedStepRatio == 0)
        return std::nullopt;
    return accept;
}

std::vector<uint8_t> HandshakeRefuse::Encode() const {
    return {static_cast<uint8_t>(NetworkMessageType::HandshakeRefuse), static_cast<uint8_t>(reason)};
}

std::optional<HandshakeRefuse> HandshakeRefuse::Decode(std::span<const uint8_t> packet) {
    if (!StartsWith(packet, NetworkMessageType::HandshakeRefuse) || packet.size() != kRefuseSize) return std::nullopt;
    // Checked before the cast; a reason numbered above ServerFull is rejected until this bound
    // moves.
    if (packet[1] > static_cast<uint8_t>(NetworkStreamDisconnectReason::ServerFull)) return std::nullopt;
    return HandshakeRefuse{static_cast<NetworkStreamDisconnectReason>(packet[1])};
}

}  // namespace bm
