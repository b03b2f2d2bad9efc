// RPC frame encoding.
#include "engine/net/RpcFrame.h"

#include "engine/net/NetworkProtocol.h"

namespace bm {

// Adds one length-prefixed frame to the end of a packet, so repeated calls on the same buffer
// batch several RPCs behind a single type byte.
bool RpcFrame::Append(std::vector<uint8_t>& packet, uint16_t rpcIndex, std::span<const uint8_t> payload) {
    if (payload.size() > MaxPayloadSize) return false;
    if (packet.empty()) packet.push_back(static_cast<uint8_t>(NetworkMessageType::Rpc));
    const auto length = static_cast<uint16_t>(payload.size());
    // Low byte first, as RpcFrameReader::Next reassembles it: index 258 goes out as 2, 1.
    const uint8_t header[HeaderSize] = {static_cast<uint8_t>(rpcIndex & 0xff), static_cast<uint8_t>(rpcIndex >> 8),
                                        static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8)};
    packet.insert(packet.end(), header, header + HeaderSize);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return true;
}

}  // namespace bm
