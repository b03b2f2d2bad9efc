// Reading the RPC frames of one received packet (the framing is RpcFrame's).
#pragma once

#include "engine/net/RpcFrame.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace bm {

// Walks the frames of one received packet. A truncated or inconsistent frame ends the walk and
// marks the packet malformed; frames before it have already been handed out.
class RpcFrameReader {
public:
    explicit RpcFrameReader(std::span<const uint8_t> packet);

    bool Next(RpcFrame& frame);
    bool IsMalformed() const { return malformed_; }

private:
    std::span<const uint8_t> packet_;
    size_t position_ = 0;
    bool malformed_ = false;
};

}  // namespace bm
