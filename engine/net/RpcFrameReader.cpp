// The bounds-checked walk over the RPC frames of one packet.
#include "engine/net/RpcFrameReader.h"

#include "engine/net/NetworkProtocol.h"

namespace bm {

RpcFrameReader::RpcFrameReader(std::span<const uint8_t> packet) : packet_(packet), position_(1) {
    // A packet without a single frame is as wrong as a broken one.
    malformed_ = packet.size() < 1 + RpcFrame::HeaderSize || packet[0] != static_cast<uint8_t>(NetworkMessageType::Rpc);
}

bool RpcFrameReader::Next(RpcFrame& frame) {
    if (malformed_ || position_ >= packet_.size()) return false;
    if (packet_.size() - position_ < RpcFrame::HeaderSize) {
        malformed_ = true;
        return false;
    }
    const uint8_t* h = packet_.data() + position_;
    const uint16_t index = static_cast<uint16_t>(h[0] | (h[1] << 8));
    const size_t length = static_cast<size_t>(h[2] | (h[3] << 8));
    if (packet_.size() - position_ - RpcFrame::HeaderSize < length) {
        malformed_ = true;
        return false;
    }
    frame.rpcIndex = index;
    frame.payload = packet_.subspan(position_ + RpcFrame::HeaderSize, length);
    position_ += RpcFrame::HeaderSize + length;
    return true;
}

}  // namespace bm
