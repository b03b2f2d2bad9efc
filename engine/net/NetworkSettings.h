// Transport settings of one world's driver. The driver-constructor hook hands these to every
// client and server world it builds; the server raises the queue capacities.
#pragma once

#include <cstdint>

namespace bm {

struct NetworkSettings {
    // Peers the transport host can hold (1 is enough for a client).
    int maxConnections = 64;
    // Transport events (packets, connects, disconnects) handled per update; the rest wait.
    int receiveQueueCapacity = 512;
    // Reliable messages queued per connection between two sends; more is an overflow.
    int sendQueueCapacity = 512;
    // A peer that answers nothing for this long is dropped (also bounds a connect attempt).
    uint32_t timeoutMs = 10000;
    // Keep-alive probe interval; a silent peer is noticed within about ping + timeout.
    uint32_t pingIntervalMs = 500;
    // How long a new connection may take to complete the handshake.
    uint32_t handshakeTimeoutMs = 5000;
    // Malformed messages from one connection after which it is dropped.
    int malformedMessageLimit = 8;
};

}  // namespace bm
