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
    // RPCs one connection may send per second and per update; more closes the connection.
    int maxIncomingRpcsPerSecond = 240;
    int maxIncomingRpcsPerUpdate = 64;
    // A peer that answers nothing for this long is dropped (also bounds a connect attempt).
    uint32_t timeoutMs = 10000;
    // Keep-alive probe interval; a silent peer is noticed within about ping + timeout.
    uint32_t pingIntervalMs = 500;
    // How long a new connection may take to complete the handshake.
    uint32_t handshakeTimeoutMs = 5000;
    // Malformed messages from one connection after which it is dropped.
    int malformedMessageLimit = 8;

    // What one peer may make the transport hold: received data waiting to be handed out (ENet's
    // own default is 32 MiB, and an unauthenticated peer could claim it all).
    uint32_t maxWaitingDataBytes = 1u << 20;
    // Kernel socket buffers, each at least the given floor and grown by the per-connection share
    // with maxConnections: a server's burst of commands from every player within a frame must fit
    // while the simulation runs, or the kernel drops datagrams before the transport sees them.
    uint32_t socketBufferFloorBytes = 256u * 1024;
    uint32_t socketBufferBytesPerConnection = 8u * 1024;

    // Transport hosts (sockets sharing the port) a listening server spreads its peers over; each
    // reads and sends its share in parallel with the others. 0: one per 128 connections, up to 8.
    int transportHosts = 0;

    // Server: each connection's snapshot downstream in bits a second, transport overhead
    // included, where the world has no GhostSendSettings of its own; 0: one datagram per snapshot.
    uint32_t snapshotTargetBitsPerSecond = 0;
    // Server: snapshots a second, which then rules the world's ClientServerTickRate network rate
    // (the simulation tick is untouched); 0: whatever that rate says.
    int snapshotRate = 0;
    // Server: metres beyond which ghosts are not sent to a connection, where the world has no
    // GhostSendSettings of its own; 0: no limit.
    float snapshotInterestRadius = 0.0f;

    // Each transport host gets a thread of its own that, from one Flush to the next Poll, sends
    // what was queued and keeps reading the socket, so the caller's thread makes no socket calls
    // while it simulates. Off: Poll and Flush make them, spread over the worker pool.
    bool ioThreads = false;
    // The nice value the I/O threads run at (0: the caller's). Above 0, the threads they share
    // cores with win them when both want one: the simulation's workers go first while a frame
    // runs, and the I/O threads read and send in the time those leave, as they do after the
    // frame's flush. Raising it needs no privilege; lowering it below the caller's does.
    int ioThreadNice = 0;
    // An I/O thread drains its socket at most once in this many milliseconds (0: as each datagram
    // comes), so that a thousand busy links cost it a wake-up per interval.
    int ioReadIntervalMs = 1;

    // Server, with ioThreads: a tick's snapshots are built after its frame, on threads that run
    // only where the cores are otherwise idle, until the next tick's capture (which waits for
    // them), and each host's share goes out on its I/O thread once all are built. The tick itself
    // then waits only for the capture. Off: the tick builds and queues them.
    bool backgroundSnapshots = false;

    // Peers, open or opening, that one IPv4 address may hold at once.
    int maxPeersPerAddress = 64;

    // Half-open links (a server's peers that have not completed the handshake) are bounded so that
    // a flood of connection requests cannot take the slots players need: per address, in new
    // attempts per address and second, and over all addresses as a share of the slots. Each
    // expires after halfOpenTimeoutMs.
    int maxHalfOpenPerAddress = 16;
    int maxConnectAttemptsPerAddressPerSecond = 32;
    // Of maxConnections, how many (at least one) may be half-open at once.
    int maxHalfOpenDivisor = 4;
    uint32_t halfOpenTimeoutMs = 2000;
};

}  // namespace bm
