// The first messages of a connection, on the reliable channel. The client opens with a request
// naming what it speaks (protocol, RPC collection, ghost collection) and its connect token; the
// server answers with an accept (network id, tick rates) or a refusal.
//
// Request: type(1) version(u32) rpcHash(u64) ghostHash(u64) tokenLength(u16) token
// Accept:  type(2) networkId(i32) serverTick(u32 raw) simulationTickRate(u16) networkTickRate(u16)
//          fixedStepRatio(u8)
// Refuse:  type(3) reason(u8, a NetworkStreamDisconnectReason)
// All integers little-endian; a message with any byte too few or too many is malformed.
#pragma once

#include "engine/net/NetworkStreamDisconnectReason.h"
#include "engine/net/NetworkTick.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bm {

struct HandshakeRequest {
    static constexpr size_t MaxTokenSize = 512;

    uint32_t protocolVersion = 0;
    uint64_t rpcCollectionHash = 0;
    uint64_t ghostCollectionHash = 0;
    std::vector<uint8_t> token;

    std::vector<uint8_t> Encode() const;
    static std::optional<HandshakeRequest> Decode(std::span<const uint8_t> packet);
};

struct HandshakeAccept {
    int32_t networkId = 0;
    NetworkTick serverTick;
    uint16_t simulationTickRate = 0;
    uint16_t networkTickRate = 0;
    uint8_t fixedStepRatio = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<HandshakeAccept> Decode(std::span<const uint8_t> packet);
};

struct HandshakeRefuse {
    NetworkStreamDisconnectReason reason = NetworkStreamDisconnectReason::None;

    std::vector<uint8_t> Encode() const;
    static std::optional<HandshakeRefuse> Decode(std::span<const uint8_t> packet);
};

}  // namespace bm
