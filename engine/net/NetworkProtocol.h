// Wire constants shared by both ends: the protocol version, the transport channels and the first
// byte of every packet, which says what the rest of it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bm {

struct NetworkProtocol {
    // Raise whenever any message layout changes; a mismatch refuses the connection at handshake.
    static constexpr uint32_t Version = 3;
    static constexpr uint8_t ChannelCount = 2;
    // Largest incoming packet accepted on either channel; larger ones are malformed.
    static constexpr size_t MaxPacketSize = 64 * 1024;
    // Largest unsequenced packet we send: keeps snapshots and commands inside one datagram.
    static constexpr size_t MaxUnreliablePayload = 1200;
};

enum class NetworkChannel : uint8_t {
    // RPCs and control messages.
    ReliableOrdered = 0,
    // Snapshots (server to client) and input commands (client to server).
    Unsequenced = 1,
};

enum class NetworkMessageType : uint8_t {
    Handshake = 1,
    HandshakeAccept = 2,
    HandshakeRefuse = 3,
    Rpc = 4,
    Commands = 5,
    ServerTime = 6,
    Snapshot = 7,
    SnapshotAck = 8,
    // The sender's ghost collection hash, sent again whenever it changes (u64 little-endian).
    GhostCollection = 9,
};

}  // namespace bm
