// Framing of RPC packets on the reliable channel: the packet type byte, then one or more frames
//   rpcIndex(u16) payloadLength(u16) payload
// rpcIndex is the RPC's position in the world's RPC collection (identical on both ends once the
// handshake has compared the collections' hashes).
#pragma once

#include "engine/net/NetworkProtocol.h"

#include <cstdint>
#include <span>
#include <vector>

namespace bm {

struct RpcFrame {
    static constexpr size_t HeaderSize = 4;
    // A frame must fit one packet with its type byte: the receiver refuses larger packets.
    static constexpr size_t MaxPayloadSize = NetworkProtocol::MaxPacketSize - 1 - HeaderSize;

    uint16_t rpcIndex = 0;
    std::span<const uint8_t> payload;

    // Appends one frame; starts the packet with its type byte when it is empty. False (and the
    // packet unchanged) for a payload too large to frame.
    static bool Append(std::vector<uint8_t>& packet, uint16_t rpcIndex, std::span<const uint8_t> payload);
};

}  // namespace bm
