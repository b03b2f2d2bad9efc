// The transport of one world: ENet hosts with a reliable ordered channel and an unsequenced one,
// links identified by stable ids, and a loss-injection hook for tests. Knows nothing of entities.
// A large server spreads its peers over several hosts whose sockets share the port (the kernel
// keeps each remote address and port on one socket); the hosts are serviced in parallel, and with
// ioThreads each on a persistent thread of its own between Flush and the next Poll.
#pragma once

#include "engine/net/Endpoint.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkSettings.h"
#include "engine/net/NetworkStreamDisconnectReason.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace bm {

// Index of the peer slot in the low half, a generation in the high half, so a stale id never
// reaches a reused slot. 0 is no link.
using NetworkLinkId = uint64_t;

struct NetworkLinkStats {
    float roundTripTimeMs = 0;
    float roundTripVarianceMs = 0;
    // Share of reliable packets lost, 0..1.
    float packetLoss = 0;
    // Received data the transport holds for the link that has not been handed out yet.
    size_t waitingBytes = 0;
};

struct TransportEvent {
    enum class Type { Connected, Disconnected, Data };
    Type type = Type::Data;
    NetworkLinkId link = 0;
    NetworkChannel channel = NetworkChannel::ReliableOrdered;
    // Valid only inside the callback.
    std::span<const uint8_t> data;
    NetworkStreamDisconnectReason reason = NetworkStreamDisconnectReason::None;
};

// How the sockets were read, summed over the hosts since the driver was made (take differences):
// what a load run shows of the transport's own timing.
struct NetworkIoCounters {
    uint64_t hostPolls = 0;       // one per host and Poll
    uint64_t unreadHostPolls = 0;  // ...that found its socket read by nobody since the previous Poll
    uint64_t threadGathers = 0;   // socket drains made by the I/O threads
    uint64_t pollGathers = 0;     // ...and by Poll itself
    uint64_t fullBuffers = 0;     // drains that stopped at the event limit
    uint64_t events = 0;          // transport events handed out
    // Gaps between two drains of one socket, in buckets of under 1, 2, 4 ... 256 ms and longer.
    std::array<uint64_t, 10> readGaps{};
    uint32_t longestReadGapMs = 0;
    double ownerWaitSeconds = 0;  // the owner's waits for the I/O threads to stop
    double pollWaitSeconds = 0;   // ...of which at the start of Poll
    double flushSeconds = 0;      // the I/O threads' pushing out of what Flush left them, summed
};

class NetworkDriver {
public:
    // Return true to drop an outgoing unsequenced packet (tests inject loss with it).
    using DropHook = std::function<bool(NetworkLinkId, std::span<const uint8_t>)>;

    explicit NetworkDriver(const NetworkSettings& settings);
    ~NetworkDriver();
    NetworkDriver(const NetworkDriver&) = delete;
    NetworkDriver& operator=(const NetworkDriver&) = delete;

    // Binds and accepts connections. IPv6 endpoints are refused with an error (ENet is IPv4 only).
    bool Listen(const Endpoint& endpoint);
    bool IsListening() const { return listening_; }
    // The bound address (the real port when 0 was asked for); invalid when not bound.
    Endpoint LocalEndpoint() const;

    // Starts a connection attempt; 0 when it cannot even start.
    NetworkLinkId Connect(const Endpoint& endpoint);
    // Closes the link, telling the other end why. No event follows for it.
    void Disconnect(NetworkLinkId link, NetworkStreamDisconnectReason reason);
    bool IsOpen(NetworkLinkId link) const;
    Endpoint RemoteEndpoint(NetworkLinkId link) const;

    bool Send(NetworkLinkId link, NetworkChannel channel, std::span<const uint8_t> data);
    // Many unsequenced packets at once (a tick's snapshots): each host's share goes out in the
    // order given, the hosts side by side on the worker pool, as each host and its peers are
    // touched only by its own job. With a drop hook they go one after another, in order.
    struct UnsequencedSend {
        NetworkLinkId link = 0;
        std::span<const uint8_t> data;
        bool sent = false;  // out: as Send would have answered
    };
    void SendUnsequenced(std::span<UnsequencedSend> sends);
    // Sends built off the owner's thread, handed over from any thread while the owner goes on
    // (only with I/O threads and no drop hook: CanPost). Each host's share goes out on its I/O
    // thread as soon as that thread has a turn running (at once, if one runs now), else when the
    // next one starts or at the owner's DeliverPosted, whichever comes first. The data must stay
    // as it is, and `sent` is not to be read, until DeliverPosted has returned.
    bool CanPost() const { return !ioThreads_.empty() && !dropHook_; }
    void PostUnsequenced(std::span<UnsequencedSend> sends);
    // Owner: hands what was posted and not taken yet to the transport itself (the next Flush
    // sends it); afterwards every posted send's `sent` says how it went.
    void DeliverPosted();
    // Handles up to the receive queue capacity of pending events. With I/O threads: what they
    // read since the last Flush (or, if none ran, what the sockets hold now).
    void Poll(const std::function<void(const TransportEvent&)>& onEvent);
    // Returns true when it took a data event whole. Called on worker threads, a job per host, so it
    // may touch only what belongs to the event's link.
    using ParallelDataHandler = std::function<bool(const TransportEvent&)>;
    // As Poll, but (when there are enough of them to be worth jobs) data events go to takeData
    // first, each host's on its own jobs, in the order they came. Whatever it declines, and everything after it on the same link, reaches onEvent on
    // the calling thread afterwards, in host order, as Poll would hand it: each link sees its
    // events in order, and what onEvent sees does not depend on the worker count.
    void Poll(const std::function<void(const TransportEvent&)>& onEvent, const ParallelDataHandler& takeData);
    // Pushes queued packets onto the wire: now, or with I/O threads on them, which then go on
    // reading until the next Poll. Any other call meanwhile waits for them to stop first.
    void Flush();
    // With I/O threads: the caller is done with the hosts for now (its Poll's events are handled),
    // so the threads go on reading and answering until the next call that needs the hosts. A
    // server calls this after its receive, so that what arrives while it simulates is read and
    // acknowledged as it comes rather than left in the sockets until the frame ends.
    void Resume();

    // Server: the link finished the handshake; it stops counting as half-open (see
    // NetworkSettings). Links that never get here are dropped after halfOpenTimeoutMs.
    void MarkAdmitted(NetworkLinkId link);
    // Server: peers that have not been admitted yet, opening or open, as of the last Poll.
    int HalfOpenCount() const;

    NetworkLinkStats Stats(NetworkLinkId link) const;
    // What the kernel granted the socket (0 while unbound), and what the settings ask of it.
    struct SocketBuffers {
        size_t receiveBytes = 0;
        size_t sendBytes = 0;
    };
    SocketBuffers SocketBufferSizes() const;
    static size_t SocketBufferTarget(const NetworkSettings& settings);
    // Transport hosts a server listening with these settings spreads its peers over.
    static int HostCountFor(const NetworkSettings& settings);
    int HostCount() const { return static_cast<int>(hosts_.size()); }
    // UDP payload bytes sent and received by every host since it was made, transport headers,
    // acknowledgements and resends included.
    uint64_t TotalSentBytes() const;
    uint64_t TotalReceivedBytes() const;
    // A running count of the bytes the transport has sent, or queued to send, to the link's peer
    // slot: the data handed to Send with the transport's command headers, and its own
    // acknowledgements and pings, with one datagram header counted for every datagram's worth
    // gathered between two flushes (an estimate: several sends of one flush share one). Take
    // differences; the count goes on across the links that reuse the slot. 0 for no link.
    // After Quiesce, and until the next call that sends, polls or flushes, several threads may
    // read different links' counts at once.
    uint64_t SentBytes(NetworkLinkId link);
    // Stops every I/O thread's turn (if any runs) so the caller may touch the hosts; the driver's
    // own calls do this themselves.
    void Quiesce() const;
    void SetDropHook(DropHook hook) { dropHook_ = std::move(hook); }
    NetworkIoCounters IoCounters() const;
    // Datagrams the kernel dropped on this driver's sockets because their receive buffers were
    // full (Linux only; 0 elsewhere).
    uint64_t SocketDrops() const;
    const NetworkSettings& Settings() const { return settings_; }

private:
    struct Slot {
        uint32_t generation = 0;
        bool open = false;
        bool connected = false;
        // Server: when the transport's peer in this slot was first seen in use (0: free), and
        // whether its link was admitted.
        uint32_t seenAtMs = 0;
        bool admitted = false;
        // Server, as of the last scan of the hosts' peers: whether the peer is in use, and its
        // address while it is (the limits go through these rather than every peer's record).
        bool live = false;
        uint32_t address = 0;
    };
    struct AttemptWindow {
        uint32_t startMs = 0;
        int count = 0;
    };

    class IoThread;
    struct PeerCount {
        uint64_t bytes = 0;
        uint32_t seen = 0;
        uint32_t epoch = 0;
    };
    struct Host {
        _ENetHost* host = nullptr;
        // Events gathered in parallel, handled in order on the calling thread.
        std::vector<uint8_t> events;  // ENetEvent records
        size_t eventCount = 0;
        // The library's own counters are 32-bit: folded in here after every service.
        uint64_t sentBytes = 0;
        uint64_t receivedBytes = 0;
        // By peer: SentBytes' counts, and where the library's own count of what was queued for
        // the peer stood when last read.
        std::vector<PeerCount> peerCounts;
        // Its I/O thread had a turn since the last Poll: the events are as fresh as they get.
        bool threadTurnRan = false;
        // When the socket was last drained, and whether it was since the last Poll.
        uint32_t lastReadMs = 0;
        bool readSincePoll = false;
        NetworkIoCounters counters;
        // Poll with a parallel handler: the events it took, and the peers whose later events
        // must wait for the calling thread (kept from poll to poll for their storage).
        std::vector<uint8_t> taken;
        std::vector<uint8_t> held;
    };
    // Notes one drain of h's socket in its counters.
    static void NoteRead(Host& h, bool byThread, bool full);
    static void FoldCounters(Host& h);
    // Adds what the library counted for a peer (or every peer) since the last look to peerCounts.
    static void FoldPeer(Host& h, size_t peer);
    static void FoldPeers(Host& h);
    static bool SendToPeer(_ENetPeer* peer, NetworkChannel channel, std::span<const uint8_t> data);
    // Queues what was posted for host k; only whoever holds the host (its I/O thread in a turn,
    // or the owner while none runs) may call it. With `stop` (an I/O thread), pushes it out a few
    // datagrams at a time and, once stop is set, leaves the rest in the box for later, so that
    // the owner never waits long for the host. True when there was any.
    bool DeliverMail(size_t k, const std::atomic<bool>* stop = nullptr);
    // Services h until its event buffer holds `limit` events or nothing more is waiting.
    static void Gather(Host& h, size_t limit, bool byThread);
    // One host's share of a parallel Poll: offers the data events of its peers in `part` of
    // `parts` to takeData, in order.
    void OfferData(size_t hostIndex, size_t part, size_t parts, const ParallelDataHandler& takeData);
    size_t EventsPerHost() const;

    bool CreateHosts(const Endpoint* bindAddress);
    void DestroyHosts();
    size_t HostIndexOf(const _ENetHost* host) const;
    _ENetPeer* PeerAt(size_t index) const;
    _ENetPeer* PeerOf(NetworkLinkId link) const;
    NetworkLinkId LinkOf(_ENetPeer* peer) const;
    size_t SlotIndex(_ENetPeer* peer) const;
    void ConfigurePeer(_ENetPeer* peer) const;
    // Server: notes in each slot of a host whether its peer is in use, and its address.
    void ScanPeers(size_t hostIndex);
    // Server: drops the half-open peers past the limits, telling onEvent of any it had reported.
    // True when a peer was seen in use for the first time.
    bool EnforceHalfOpenLimits(const std::function<void(const TransportEvent&)>& onEvent);
    void DropPeer(size_t index, const std::function<void(const TransportEvent&)>& onEvent);

    // Server: the peers of one address over all hosts past the limit are dropped, as are peers
    // past maxConnections (each host has a little slack for an uneven spread).
    void EnforcePeerLimits(const std::function<void(const TransportEvent&)>& onEvent);

    NetworkSettings settings_;
    std::vector<Host> hosts_;
    // By host, with ioThreads; each owns its host while its turn runs.
    std::vector<std::unique_ptr<IoThread>> ioThreads_;
    std::vector<std::vector<size_t>> sendsByHost_;  // SendUnsequenced's storage
    // PostUnsequenced's sends by host, waiting and being delivered; mail_ is null while there are
    // no hosts. Under mailMutex_, but for `delivering`, which only the host's holder touches.
    struct MailBox {
        std::vector<UnsequencedSend*> waiting;
        std::vector<UnsequencedSend*> delivering;
        std::atomic<bool> any{false};
    };
    std::mutex mailMutex_;
    std::unique_ptr<MailBox[]> mail_;
    std::vector<size_t> halfOpen_;                  // EnforceHalfOpenLimits' storage
    size_t peersPerHost_ = 0;
    bool listening_ = false;
    std::vector<Slot> slots_;
    uint32_t lastPingMs_ = 0;
    DropHook dropHook_;
    mutable double ownerWaitSeconds_ = 0;
    double pollWaitSeconds_ = 0;
    std::unordered_map<uint32_t, AttemptWindow> attempts_;  // by IPv4 address
};

}  // namespace bm
