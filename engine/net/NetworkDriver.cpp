// ENet transport. Disconnect notices carry the reason tagged with a marker so a plain ENet
// disconnect (or a time-out, which carries 0) is told apart from ours.
#include "engine/net/NetworkDriver.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace bm {

namespace {
constexpr uint32_t kReasonMarker = 0x424d0000u;
// The library's datagram header: the peer id and the sent time it carries when anything in the
// datagram is to be acknowledged.
constexpr size_t kDatagramHeaderBytes = 4;
// How close to the library's once-a-second throttle the per-peer counts are taken.
constexpr enet_uint32 kThrottleFoldMs = ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL - 10;
// A parallel Poll hands data events to jobs only from this many events on, splits each host's
// peers over at most kMaxOfferParts jobs, and gives each job about kEventsPerOfferJob events.
constexpr size_t kParallelEvents = 512;
constexpr size_t kMaxOfferParts = 8;
constexpr size_t kEventsPerOfferJob = 128;
// Server: from this many slots, the hosts' peers are scanned side by side.
constexpr size_t kParallelScanSlots = 1024;

void EnsureEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) Log::Error("[Net] ENet failed to initialise");
    });
}

ENetAddress ToEnet(const Endpoint& endpoint) {
    ENetAddress address{};
    // ENet keeps the host in network byte order: the raw bytes in dotted order.
    std::memcpy(&address.host, endpoint.RawAddress().data(), 4);
    address.port = endpoint.Port();
    return address;
}

Endpoint FromEnet(const ENetAddress& address) {
    std::array<uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address.host, 4);
    return Endpoint::FromIpv4(bytes, address.port);
}

NetworkStreamDisconnectReason DecodeReason(uint32_t data, bool wasConnected) {
    if ((data & 0xffff0000u) == kReasonMarker) {
        const uint32_t r = data & 0xffffu;
        if (r <= static_cast<uint32_t>(NetworkStreamDisconnectReason::ServerFull) &&
            r != static_cast<uint32_t>(NetworkStreamDisconnectReason::ConnectionClose))
            return static_cast<NetworkStreamDisconnectReason>(r);
        return NetworkStreamDisconnectReason::ClosedByRemote;
    }
    return wasConnected ? NetworkStreamDisconnectReason::Timeout : NetworkStreamDisconnectReason::MaxConnectionAttempts;
}

int SocketBufferSize(ENetSocket socket, int option) {
    int value = 0;
    socklen_t length = sizeof(value);
    if (getsockopt(socket, SOL_SOCKET, option, &value, &length) != 0) return 0;
    return value;
}

// The kernel caps SO_RCVBUF/SO_SNDBUF at its system-wide maximum; the forcing variants pass that
// cap when the process may. Linux reports back twice what was asked (its bookkeeping share).
void SizeSocketBuffer(ENetSocket socket, int option, int forceOption, size_t bytes, const char* what) {
    const int asked = static_cast<int>(std::min<size_t>(bytes, static_cast<size_t>(INT32_MAX / 2)));
    if (SocketBufferSize(socket, option) >= asked) return;
    setsockopt(socket, SOL_SOCKET, option, &asked, sizeof(asked));
    if (SocketBufferSize(socket, option) < asked) setsockopt(socket, SOL_SOCKET, forceOption, &asked, sizeof(asked));
    const int granted = SocketBufferSize(socket, option);
    if (granted < asked)
        Log::Warning("[Net] The socket {0} buffer is {1} bytes of the {2} asked for; raise net.core.{3}mem_max", what,
                     granted, asked, option == SO_RCVBUF ? "r" : "w");
}
}  // namespace

// One host's persistent I/O thread. A turn starts at Flush: it pushes the queued packets out, then
// keeps servicing the host (reading the socket, answering acknowledgements, resending, timing
// out) and gathering events until the owner asks it to stop, or its event buffer is full. Between
// turns it sleeps and the owner's thread alone touches the host.
//
// While it waits for datagrams within a turn it leaves the host parked, and an owner asking for
// the host back takes a parked host at once rather than wait for the thread to wake: on a busy
// machine a woken thread can wait milliseconds for a core. The owner drains that socket itself.
// The thread, once it runs, finds the host taken and ends its turn without touching it, or takes
// up the next turn if the owner started one meanwhile: the owner waits for it at neither end.
class NetworkDriver::IoThread {
public:
    IoThread(NetworkDriver& driver, size_t hostIndex, size_t eventLimit, int readIntervalMs, int nice)
        : driver_(driver), hostIndex_(hostIndex), host_(driver.hosts_[hostIndex]), eventLimit_(eventLimit),
          readInterval_(readIntervalMs) {
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // The thread takes its nice value first thing, before any turn; the driver waits for it,
        // so that a listening driver's threads all run at their value.
        std::promise<void> niced;
        std::future<void> ready = niced.get_future();
        thread_ = std::thread([this, nice, &niced] {
            SetOwnNice(nice);
            niced.set_value();
            Run();
        });
        ready.wait();
    }
    ~IoThread() {
        {
            const std::lock_guard lock(mutex_);
            exit_ = true;
            stop_.store(true);
        }
        Wake();
        cv_.notify_all();
        thread_.join();
        if (wake_ >= 0) close(wake_);
    }
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // This thread's own nice value (Linux sets it per thread); 0 leaves the inherited one.
    static void SetOwnNice(int nice) {
        if (nice == 0) return;
#if defined(__linux__)
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0)
            Log::Warning("[Net] An I/O thread could not take nice value {0}: {1}", nice, std::strerror(errno));
#endif
    }

    // Owner's view: a turn runs and the thread still holds the host.
    bool Busy() const { return running_.load(std::memory_order_acquire) && hold_.load(std::memory_order_acquire) != kTaken; }
    // From any thread: something was posted for the host; a running turn takes it at once.
    void Nudge() const { Wake(); }
    void Start() {
        std::unique_lock lock(mutex_);
        if (running_ && hold_.load() == kTaken) {
            // Its thread has not run since its host was taken: it starts this turn once it runs,
            // and the owner does not wait for it.
            restart_ = true;
        } else {
            lock.unlock();
            Stop();
            lock.lock();
        }
        stop_.store(false);
        hold_.store(kHeld);
        running_ = true;
        host_.threadTurnRan = true;
        cv_.notify_all();
    }
    // Returns once the turn (if one runs) is over. Only the owner's thread starts turns, so once
    // one is over, any thread may see that without the lock.
    void Stop() {
        AskToStop();
        WaitStopped();
    }
    // Stop in two halves, so that several threads' turns wind down side by side.
    void AskToStop() {
        if (!running_.load(std::memory_order_acquire)) return;
        const std::lock_guard lock(mutex_);
        if (!running_) return;
        stop_.store(true);
        Wake();
        cv_.notify_all();
    }
    void WaitStopped() {
        if (!running_.load(std::memory_order_acquire)) return;
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !running_; });
    }
    // Owner: takes the host at once if the thread has it parked, and wakes the thread to see that
    // (asking first would wake it to take the host up again). A host taken that way was not
    // drained since the thread last slept, so it no longer counts as read by a turn.
    bool TryTake() {
        int parked = kParked;
        if (!hold_.compare_exchange_strong(parked, kTaken)) return false;
        host_.threadTurnRan = false;
        Wake();
        return true;
    }

private:
    void DrainWake() const {
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(wake_, &drained, sizeof(drained));
    }
    void Wake() const {
        if (wake_ < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof(one));
    }
    // Waits in poll with the host parked; false when the owner took it meanwhile. Once asked to
    // stop, it does not sleep: the owner waits for the turn's end.
    bool SleepParked(pollfd* fds, nfds_t count, int timeoutMs) {
        hold_.store(kParked);
        if (!stop_.load()) poll(fds, count, timeoutMs);
        DrainWake();
        int parked = kParked;
        return hold_.compare_exchange_strong(parked, kHeld);
    }
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return running_ || exit_; });
            if (exit_) return;
            lock.unlock();
            for (;;) {
                const bool taken = Turn();
                lock.lock();
                // Taken, then handed back for a new turn before this thread saw it go.
                const bool again = taken && restart_ && !exit_;
                restart_ = false;
                if (!again) break;
                lock.unlock();
            }
            running_.store(false, std::memory_order_release);
            cv_.notify_all();
        }
    }
    // One turn; true when the owner took the host meanwhile.
    bool Turn() {
        const auto flushStart = std::chrono::steady_clock::now();
        driver_.DeliverMail(hostIndex_, &stop_);
        enet_host_flush(host_.host);
        host_.counters.flushSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - flushStart).count();
        FoldPeers(host_);
        // A turn ends just after a drain of the socket, however soon the owner asks for the
        // host back: its Poll leaves a host whose thread had a turn to that thread, so it hands
        // out all that arrived before it was called, as it does without I/O threads (a server
        // behind its rate asks at once, and a turn spent only flushing left a frame unread). A
        // host taken while its thread slept is drained by the Poll itself.
        bool taken = false;
        for (;;) {
            driver_.DeliverMail(hostIndex_, &stop_);
            Gather(host_, eventLimit_, true);
            if (stop_.load()) break;
            // Full: the rest waits in the socket buffer for the owner's next Poll.
            const bool full = host_.eventCount >= eventLimit_;
            if (!full && readInterval_ > 0) {
                // A little time for datagrams to gather, so a busy socket costs a drain per
                // interval rather than a wake-up per datagram.
                pollfd wake = {wake_, POLLIN, 0};
                if (!SleepParked(&wake, 1, readInterval_)) {
                    taken = true;
                    break;
                }
                if (stop_.load()) continue;
            }
            pollfd fds[2] = {{host_.host->socket, POLLIN, 0}, {wake_, POLLIN, 0}};
            // Wake now and then anyway: resends and time-outs are due without any traffic.
            if (!SleepParked(full ? fds + 1 : fds, full ? 1 : 2, full ? -1 : 5)) {
                taken = true;
                break;
            }
        }
        if (!taken) FoldCounters(host_);
        return taken;
    }

    NetworkDriver& driver_;
    const size_t hostIndex_;
    Host& host_;
    const size_t eventLimit_;
    const int readInterval_;
    int wake_ = -1;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> running_{false};
    // Who may touch the host while a turn runs: the thread, nobody (the thread sleeps and either
    // side may take it), or the owner, until the next turn.
    static constexpr int kHeld = 0;
    static constexpr int kParked = 1;
    static constexpr int kTaken = 2;
    std::atomic<int> hold_{kHeld};
    bool restart_ = false;
    bool exit_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

size_t NetworkDriver::SocketBufferTarget(const NetworkSettings& settings) {
    const size_t connections = static_cast<size_t>(std::max(1, settings.maxConnections));
    return std::max<size_t>(settings.socketBufferFloorBytes, connections * settings.socketBufferBytesPerConnection);
}

int NetworkDriver::HostCountFor(const NetworkSettings& settings) {
    if (settings.transportHosts > 0) return std::min(settings.transportHosts, 16);
    // A host's I/O thread sends its peers' datagrams one after another: with a full server's share
    // per host kept small, the sending after a frame is over before the next frame needs the hosts.
    const int connections = std::max(1, settings.maxConnections);
    return std::clamp((connections + 127) / 128, 1, 8);
}

NetworkDriver::NetworkDriver(const NetworkSettings& settings) : settings_(settings) { EnsureEnet(); }

NetworkDriver::~NetworkDriver() { DestroyHosts(); }

void NetworkDriver::Quiesce() const {
    // The snapshot jobs call this side by side once the threads are stopped: only the owner, which
    // stops them, may touch the wait count.
    if (std::none_of(ioThreads_.begin(), ioThreads_.end(), [](const auto& io) { return io->Busy(); })) return;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& io : ioThreads_)
        if (io->Busy() && !io->TryTake()) io->AskToStop();
    for (const auto& io : ioThreads_)
        if (io->Busy()) io->WaitStopped();
    ownerWaitSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

NetworkIoCounters NetworkDriver::IoCounters() const {
    Quiesce();
    NetworkIoCounters total;
    for (const Host& h : hosts_) {
        const NetworkIoCounters& c = h.counters;
        total.hostPolls += c.hostPolls;
        total.unreadHostPolls += c.unreadHostPolls;
        total.threadGathers += c.threadGathers;
        total.pollGathers += c.pollGathers;
        total.fullBuffers += c.fullBuffers;
        total.events += c.events;
        for (size_t b = 0; b < total.readGaps.size(); ++b) total.readGaps[b] += c.readGaps[b];
        total.longestReadGapMs = std::max(total.longestReadGapMs, c.longestReadGapMs);
        total.flushSeconds += c.flushSeconds;
    }
    total.ownerWaitSeconds = ownerWaitSeconds_;
    total.pollWaitSeconds = pollWaitSeconds_;
    return total;
}

uint64_t NetworkDriver::SocketDrops() const {
    if (hosts_.empty()) return 0;
    Quiesce();
    std::vector<unsigned long> inodes;
    for (const Host& h : hosts_) {
        struct stat st {};
        if (fstat(h.host->socket, &st) == 0) inodes.push_back(static_cast<unsigned long>(st.st_ino));
    }
    // One line per socket: ... inode is the tenth field and the drop count the thirteenth.
    std::ifstream table("/proc/net/udp");
    uint64_t drops = 0;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string field;
        unsigned long inode = 0;
        uint64_t dropped = 0;
        for (int i = 0; i < 13 && in >> field; ++i) {
            if (i == 9) inode = std::strtoul(field.c_str(), nullptr, 10);
            if (i == 12) dropped = std::strtoull(field.c_str(), nullptr, 10);
        }
        if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) drops += dropped;
    }
    return drops;
}

size_t NetworkDriver::EventsPerHost() const {
    if (hosts_.empty()) return 0;
    return (static_cast<size_t>(std::max(1, settings_.receiveQueueCapacity)) + hosts_.size() - 1) / hosts_.size();
}

void NetworkDriver::NoteRead(Host& h, bool byThread, bool full) {
    const enet_uint32 now = enet_time_get();
    NetworkIoCounters& c = h.counters;
    ++(byThread ? c.threadGathers : c.pollGathers);
    if (full) ++c.fullBuffers;
    if (h.lastReadMs != 0) {
        const uint32_t gap = now - h.lastReadMs;
        size_t bucket = 0;
        while (bucket + 1 < c.readGaps.size() && gap >= (1u << bucket)) ++bucket;
        ++c.readGaps[bucket];
        c.longestReadGapMs = std::max(c.longestReadGapMs, gap);
    }
    h.lastReadMs = std::max<enet_uint32>(now, 1u);
    h.readSincePoll = true;
}

void NetworkDriver::Gather(Host& h, size_t limit, bool byThread) {
    if (h.events.size() < limit * sizeof(ENetEvent)) h.events.resize(limit * sizeof(ENetEvent));
    ENetEvent event;
    // Service every time: checking queued events alone never reads the socket, and one service
    // call stops at the first connect, which would admit only one connection per frame.
    for (;;) {
        // Once a second a service call starts by zeroing every peer's count of what was queued
        // for it (the library's bandwidth throttle): take the counts just before that.
        if (enet_time_get() - h.host->bandwidthThrottleEpoch >= kThrottleFoldMs) FoldPeers(h);
        if (h.eventCount >= limit || enet_host_service(h.host, &event, 0) <= 0) break;
        std::memcpy(h.events.data() + h.eventCount++ * sizeof(ENetEvent), &event, sizeof(ENetEvent));
    }
    NoteRead(h, byThread, h.eventCount >= limit);
    FoldCounters(h);
}

void NetworkDriver::FoldPeer(Host& h, size_t peer) {
    const ENetPeer& p = h.host->peers[peer];
    PeerCount& count = h.peerCounts[peer];
    // The library's count restarts from 0 at each throttle (and when the peer is reset); what
    // it held before was taken just ahead of that.
    const bool restarted = h.host->bandwidthThrottleEpoch != count.epoch || p.outgoingDataTotal < count.seen;
    const size_t queued = restarted ? p.outgoingDataTotal : p.outgoingDataTotal - count.seen;
    count.seen = p.outgoingDataTotal;
    count.epoch = h.host->bandwidthThrottleEpoch;
    if (queued == 0) return;
    const size_t perDatagram = std::max<size_t>(h.host->mtu, 2 * kDatagramHeaderBytes) - kDatagramHeaderBytes;
    count.bytes += queued + kDatagramHeaderBytes * (1 + (queued - 1) / perDatagram);
}

void NetworkDriver::FoldPeers(Host& h) {
    for (size_t i = 0; i < h.peerCounts.size(); ++i) FoldPeer(h, i);
}

uint64_t NetworkDriver::SentBytes(NetworkLinkId link) {
    ENetPeer* peer = PeerOf(link);
    if (peer == nullptr) return 0;
    Quiesce();
    Host& h = hosts_[HostIndexOf(peer->host)];
    const auto index = static_cast<size_t>(peer - h.host->peers);
    FoldPeer(h, index);
    return h.peerCounts[index].bytes;
}

void NetworkDriver::DestroyHosts() {
    ioThreads_.clear();
    {
        // What was posted and not delivered is not sent.
        const std::lock_guard lock(mailMutex_);
        mail_.reset();
    }
    // What an I/O thread gathered since the last Poll is never handed out now.
    for (Host& h : hosts_) {
        for (size_t e = 0; e < h.eventCount; ++e) {
            ENetEvent event;
            std::memcpy(&event, h.events.data() + e * sizeof(ENetEvent), sizeof(ENetEvent));
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
        h.eventCount = 0;
    }
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].open)
            enet_peer_disconnect_now(PeerAt(i), kReasonMarker | static_cast<uint32_t>(NetworkStreamDisconnectReason::ClosedByRemote));
    }
    for (Host& h : hosts_) {
        enet_host_flush(h.host);
        enet_host_destroy(h.host);
    }
    hosts_.clear();
    slots_.clear();
}

bool NetworkDriver::CreateHosts(const Endpoint* bindAddress) {
    const size_t count = bindAddress ? static_cast<size_t>(HostCountFor(settings_)) : 1;
    const auto connections = static_cast<size_t>(std::max(1, settings_.maxConnections));
    // One host holds them all; several get an even share each and a quarter more, since the
    // kernel spreads remote ports over the sockets only about evenly.
    peersPerHost_ = count == 1 ? connections : (connections + count - 1) / count + connections / count / 4 + 8;

    ENetAddress address{};
    if (bindAddress) {
        address = ToEnet(*bindAddress);
        if (count > 1) {
            // Sockets that share a port also share it with any other process doing the same: see
            // first that nobody holds the port, and learn which one was given for port 0.
            const ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
            if (probe == ENET_SOCKET_NULL) return false;
            ENetAddress bound{};
            const bool free = enet_socket_bind(probe, &address) == 0 && enet_socket_get_address(probe, &bound) == 0;
            enet_socket_destroy(probe);
            if (!free) return false;
            address.port = bound.port;
        }
    }
    const size_t buffer = SocketBufferTarget(settings_);
    for (size_t k = 0; k < count; ++k) {
        ENetHost* host = enet_host_create(count == 1 && bindAddress ? &address : nullptr, peersPerHost_,
                                          NetworkProtocol::ChannelCount, 0, 0);
        if (host == nullptr) {
            DestroyHosts();
            return false;
        }
        hosts_.emplace_back().host = host;
        hosts_.back().peerCounts.assign(host->peerCount, PeerCount{0, 0, host->bandwidthThrottleEpoch});
        if (count > 1) {
            const int one = 1;
            if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one)) != 0 ||
                enet_socket_bind(host->socket, &address) != 0) {
                DestroyHosts();
                return false;
            }
        }
        // The library's defaults let any peer send 32 MiB packets and keep 32 MiB waiting: larger
        // packets are refused before their fragments are put together.
        host->maximumPacketSize = NetworkProtocol::MaxPacketSize;
        host->maximumWaitingData = std::max<size_t>(NetworkProtocol::MaxPacketSize, settings_.maxWaitingDataBytes);
        host->duplicatePeers = static_cast<size_t>(std::max(1, settings_.maxPeersPerAddress));
        SizeSocketBuffer(host->socket, SO_RCVBUF, SO_RCVBUFFORCE, buffer, "receive");
        SizeSocketBuffer(host->socket, SO_SNDBUF, SO_SNDBUFFORCE, buffer, "send");
    }
    slots_.assign(peersPerHost_ * count, Slot{});
    {
        const std::lock_guard lock(mailMutex_);
        mail_ = std::make_unique<MailBox[]>(hosts_.size());
    }
    if (settings_.ioThreads)
        for (size_t k = 0; k < hosts_.size(); ++k)
            ioThreads_.push_back(
                std::make_unique<IoThread>(*this, k, EventsPerHost(), settings_.ioReadIntervalMs, settings_.ioThreadNice));
    return true;
}

bool NetworkDriver::Listen(const Endpoint& endpoint) {
    if (endpoint.Family() == AddressFamily::IPv6) {
        Log::Error("[Net] Cannot listen on {0}: the transport supports IPv4 endpoints only", endpoint.ToString());
        return false;
    }
    if (!endpoint.IsValid()) {
        Log::Error("[Net] Cannot listen on an invalid endpoint");
        return false;
    }
    if (!hosts_.empty()) {
        Log::Error("[Net] Cannot listen on {0}: the driver is already bound", endpoint.ToString());
        return false;
    }
    if (!CreateHosts(&endpoint)) {
        Log::Error("[Net] Failed to listen on {0}", endpoint.ToString());
        return false;
    }
    listening_ = true;
    return true;
}

Endpoint NetworkDriver::LocalEndpoint() const {
    if (hosts_.empty()) return {};
    Quiesce();
    ENetAddress address{};
    if (enet_socket_get_address(hosts_[0].host->socket, &address) != 0) return {};
    return FromEnet(address);
}

void NetworkDriver::ConfigurePeer(ENetPeer* peer) const {
    enet_peer_timeout(peer, 0, settings_.timeoutMs, settings_.timeoutMs);
    enet_peer_ping_interval(peer, settings_.pingIntervalMs);
}

NetworkLinkId NetworkDriver::Connect(const Endpoint& endpoint) {
    if (endpoint.Family() == AddressFamily::IPv6) {
        Log::Error("[Net] Cannot connect to {0}: the transport supports IPv4 endpoints only", endpoint.ToString());
        return 0;
    }
    if (!endpoint.IsValid() || endpoint.IsAny() || endpoint.Port() == 0) {
        Log::Error("[Net] Cannot connect to {0}: not a reachable endpoint", endpoint.ToString());
        return 0;
    }
    if (hosts_.empty() && !CreateHosts(nullptr)) {
        Log::Error("[Net] Failed to create a transport host to connect to {0}", endpoint.ToString());
        return 0;
    }
    Quiesce();
    const ENetAddress address = ToEnet(endpoint);
    ENetPeer* peer = enet_host_connect(hosts_[0].host, &address, NetworkProtocol::ChannelCount, 0);
    if (peer == nullptr) {
        Log::Error("[Net] Cannot connect to {0}: no free connection slot", endpoint.ToString());
        return 0;
    }
    ConfigurePeer(peer);
    Slot& slot = slots_[SlotIndex(peer)];
    ++slot.generation;
    slot.open = true;
    slot.connected = false;
    return LinkOf(peer);
}

size_t NetworkDriver::HostIndexOf(const ENetHost* host) const {
    for (size_t k = 0; k < hosts_.size(); ++k)
        if (hosts_[k].host == host) return k;
    return 0;
}

size_t NetworkDriver::SlotIndex(ENetPeer* peer) const {
    const size_t k = HostIndexOf(peer->host);
    return k * peersPerHost_ + static_cast<size_t>(peer - hosts_[k].host->peers);
}

ENetPeer* NetworkDriver::PeerAt(size_t index) const {
    return &hosts_[index / peersPerHost_].host->peers[index % peersPerHost_];
}

NetworkLinkId NetworkDriver::LinkOf(ENetPeer* peer) const {
    const size_t index = SlotIndex(peer);
    return (uint64_t{slots_[index].generation} << 32) | (index + 1);
}

ENetPeer* NetworkDriver::PeerOf(NetworkLinkId link) const {
    if (hosts_.empty() || link == 0) return nullptr;
    const uint64_t index = (link & 0xffffffffu) - 1;
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    if (!slot.open || slot.generation != static_cast<uint32_t>(link >> 32)) return nullptr;
    return PeerAt(index);
}

bool NetworkDriver::IsOpen(NetworkLinkId link) const { return PeerOf(link) != nullptr; }

Endpoint NetworkDriver::RemoteEndpoint(NetworkLinkId link) const {
    ENetPeer* peer = PeerOf(link);
    if (peer) Quiesce();
    return peer ? FromEnet(peer->address) : Endpoint{};
}

void NetworkDriver::Disconnect(NetworkLinkId link, NetworkStreamDisconnectReason reason) {
    ENetPeer* peer = PeerOf(link);
    if (peer == nullptr) return;
    Quiesce();
    slots_[SlotIndex(peer)].open = false;
    // Graceful so queued reliable messages (a refusal, say) still go out first; the ENet event
    // that follows finds the slot closed and is dropped.
    enet_peer_disconnect_later(peer, kReasonMarker | static_cast<uint32_t>(reason));
}

bool NetworkDriver::Send(NetworkLinkId link, NetworkChannel channel, std::span<const uint8_t> data) {
    ENetPeer* peer = PeerOf(link);
    if (peer == nullptr || !slots_[SlotIndex(peer)].connected) return false;
    const bool reliable = channel == NetworkChannel::ReliableOrdered;
    if (!reliable && dropHook_ && dropHook_(link, data)) return true;
    Quiesce();
    return SendToPeer(peer, channel, data);
}

bool NetworkDriver::SendToPeer(ENetPeer* peer, NetworkChannel channel, std::span<const uint8_t> data) {
    // An unsequenced packet larger than a datagram (a snapshot of one very large ghost) goes in
    // unreliable fragments rather than the library's default of reliable ones.
    const enet_uint32 flags = channel == NetworkChannel::ReliableOrdered
                                  ? ENET_PACKET_FLAG_RELIABLE
                                  : ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
    if (packet == nullptr) return false;
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void NetworkDriver::SendUnsequenced(std::span<UnsequencedSend> sends) {
    if (dropHook_ || hosts_.size() <= 1) {
        for (UnsequencedSend& s : sends) s.sent = Send(s.link, NetworkChannel::Unsequenced, s.data);
        return;
    }
    Quiesce();
    sendsByHost_.resize(hosts_.size());
    for (auto& list : sendsByHost_) list.clear();
    for (size_t i = 0; i < sends.size(); ++i) {
        sends[i].sent = false;
        // A link that PeerOf accepts names its slot, and the slot its host: no search of the hosts.
        if (PeerOf(sends[i].link) == nullptr) continue;
        const auto index = static_cast<size_t>((sends[i].link & 0xffffffffu) - 1);
        if (!slots_[index].connected) continue;
        sendsByHost_[index / peersPerHost_].push_back(i);
    }
    Jobs::ScheduleParallelFor(static_cast<int>(hosts_.size()), 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k)
            for (const size_t i : sendsByHost_[static_cast<size_t>(k)])
                sends[i].sent = SendToPeer(PeerOf(sends[i].link), NetworkChannel::Unsequenced, sends[i].data);
    }).Complete();
}

void NetworkDriver::PostUnsequenced(std::span<UnsequencedSend> sends) {
    for (UnsequencedSend& s : sends) s.sent = false;
    const std::lock_guard lock(mailMutex_);
    if (!mail_) return;
    // Which host a link's slot is on follows from its index alone: nothing the owner or the I/O
    // threads change is read here.
    const size_t hosts = hosts_.size();
    const size_t slots = peersPerHost_ * hosts;
    for (UnsequencedSend& s : sends) {
        const uint64_t index = (s.link & 0xffffffffu) - 1;
        if (s.link == 0 || index >= slots) continue;
        mail_[hosts > 1 ? index / peersPerHost_ : 0].waiting.push_back(&s);
    }
    // A thread is woken when its box gets its first mail since it last looked.
    for (size_t k = 0; k < hosts; ++k) {
        if (mail_[k].waiting.empty() || mail_[k].any.load(std::memory_order_relaxed)) continue;
        mail_[k].any.store(true, std::memory_order_release);
        if (k < ioThreads_.size()) ioThreads_[k]->Nudge();
    }
}

bool NetworkDriver::DeliverMail(size_t k, const std::atomic<bool>* stop) {
    MailBox* box = nullptr;
    {
        const std::lock_guard lock(mailMutex_);
        if (!mail_ || !mail_[k].any.load(std::memory_order_acquire)) return false;
        box = &mail_[k];
        box->delivering.swap(box->waiting);
        box->any.store(false, std::memory_order_relaxed);
    }
    // The box lives as long as the hosts, which outlive whoever holds one of them.
    constexpr size_t kBatch = 32;
    const size_t count = box->delivering.size();
    size_t done = 0;
    while (done < count) {
        const size_t end = stop != nullptr ? std::min(count, done + kBatch) : count;
        for (; done < end; ++done) {
            UnsequencedSend* s = box->delivering[done];
            ENetPeer* peer = PeerOf(s->link);
            s->sent = peer != nullptr && slots_[SlotIndex(peer)].connected && SendToPeer(peer, NetworkChannel::Unsequenced, s->data);
        }
        if (stop == nullptr) break;
        enet_host_flush(hosts_[k].host);
        FoldPeers(hosts_[k]);
        if (done < count && stop->load()) {
            const std::lock_guard lock(mailMutex_);
            box->waiting.insert(box->waiting.begin(), box->delivering.begin() + static_cast<std::ptrdiff_t>(done),
                                box->delivering.end());
            box->any.store(true, std::memory_order_release);
            break;
        }
    }
    box->delivering.clear();
    return count > 0;
}

void NetworkDriver::DeliverPosted() {
    Quiesce();
    for (size_t k = 0; k < hosts_.size(); ++k) DeliverMail(k);
}

void NetworkDriver::Poll(const std::function<void(const TransportEvent&)>& onEvent) { Poll(onEvent, nullptr); }

void NetworkDriver::OfferData(size_t hostIndex, size_t part, size_t parts, const ParallelDataHandler& takeData) {
    Host& h = hosts_[hostIndex];
    for (size_t e = 0; e < h.eventCount; ++e) {
        ENetEvent event;
        std::memcpy(&event, h.events.data() + e * sizeof(ENetEvent), sizeof(ENetEvent));
        const auto peer = static_cast<size_t>(event.peer - h.host->peers);
        if (peer % parts != part || h.held[peer] != 0) continue;
        const size_t index = hostIndex * peersPerHost_ + peer;
        const Slot& slot = slots_[index];
        // Connects, disconnects and the events of closed links change the slots: they and all that
        // follow on the peer go to the calling thread.
        if (event.type != ENET_EVENT_TYPE_RECEIVE || !slot.open || event.channelID >= NetworkProtocol::ChannelCount) {
            h.held[peer] = 1;
            continue;
        }
        TransportEvent out;
        out.type = TransportEvent::Type::Data;
        out.link = (uint64_t{slot.generation} << 32) | (index + 1);
        out.channel = static_cast<NetworkChannel>(event.channelID);
        out.data = {event.packet->data, event.packet->dataLength};
        if (!takeData(out)) {
            h.held[peer] = 1;
            continue;
        }
        enet_packet_destroy(event.packet);
        h.taken[e] = 1;
    }
}

void NetworkDriver::Poll(const std::function<void(const TransportEvent&)>& onEvent, const ParallelDataHandler& takeData) {
    if (hosts_.empty()) return;
    const double waitedBefore = ownerWaitSeconds_;
    Quiesce();
    pollWaitSeconds_ += ownerWaitSeconds_ - waitedBefore;
    // Each host reads its socket and sends what is due on its own (its I/O thread did, since the
    // last Flush, or the worker pool does now); only the handling below, which reaches the
    // caller, runs on the calling thread, in host order.
    const size_t perHost = EventsPerHost();
    std::vector<size_t> due;
    for (size_t k = 0; k < hosts_.size(); ++k)
        if (!hosts_[k].threadTurnRan) due.push_back(k);
    if (due.size() == 1) {
        Gather(hosts_[due[0]], perHost, false);
    } else if (!due.empty()) {
        Jobs::ScheduleParallelFor(static_cast<int>(due.size()), 1, [&](int begin, int end) {
            for (int k = begin; k < end; ++k) Gather(hosts_[due[static_cast<size_t>(k)]], perHost, false);
        }).Complete();
    }
    for (Host& h : hosts_) {
        ++h.counters.hostPolls;
        if (!h.readSincePoll) ++h.counters.unreadHostPolls;
        h.readSincePoll = false;
        h.counters.events += h.eventCount;
    }
    // The limits first: a peer over them is gone before the caller hears of it or its data, even
    // when an I/O thread saw it connect and send within one turn.
    if (listening_) {
        if (slots_.size() < kParallelScanSlots) {
            for (size_t k = 0; k < hosts_.size(); ++k) ScanPeers(k);
        } else {
            Jobs::ScheduleParallelFor(static_cast<int>(hosts_.size()), 1, [&](int begin, int end) {
                for (int k = begin; k < end; ++k) ScanPeers(static_cast<size_t>(k));
            }).Complete();
        }
        // Only a peer new to the slots can take an address or the server past its share.
        if (EnforceHalfOpenLimits(onEvent) && hosts_.size() > 1) EnforcePeerLimits(onEvent);
    }
    // Jobs pay off only for a large server's traffic; below that everything goes as Poll does.
    size_t eventCount = 0;
    for (const Host& h : hosts_) eventCount += h.eventCount;
    const bool offered = takeData && eventCount >= kParallelEvents;
    if (offered) {
        // A host's peers are split over several jobs, each taking its own peers' events in order.
        const size_t parts = std::clamp<size_t>(
            std::min((static_cast<size_t>(std::max(1, Jobs::WorkerCount())) + hosts_.size() - 1) / hosts_.size(),
                     eventCount / hosts_.size() / kEventsPerOfferJob),
            1, kMaxOfferParts);
        for (Host& h : hosts_) {
            h.taken.assign(h.eventCount, 0);
            h.held.assign(peersPerHost_, 0);
        }
        Jobs::ScheduleParallelFor(static_cast<int>(hosts_.size() * parts), 1, [&](int begin, int end) {
            for (int k = begin; k < end; ++k)
                OfferData(static_cast<size_t>(k) / parts, static_cast<size_t>(k) % parts, parts, takeData);
        }).Complete();
    }
    for (Host& h : hosts_) {
        for (size_t e = 0; e < h.eventCount; ++e) {
            if (offered && h.taken[e] != 0) continue;
            ENetEvent event;
            std::memcpy(&event, h.events.data() + e * sizeof(ENetEvent), sizeof(ENetEvent));
            const size_t index = SlotIndex(event.peer);
            Slot& slot = slots_[index];
            TransportEvent out;
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    if (event.peer->state == ENET_PEER_STATE_DISCONNECTED) break;  // dropped above
                    if (slot.seenAtMs == 0) slot.seenAtMs = std::max<enet_uint32>(enet_time_get(), 1u);
                    if (!slot.open) {
                        // A peer someone else started: an incoming connection.
                        if (!listening_) {
                            enet_peer_reset(event.peer);
                            break;
                        }
                        ++slot.generation;
                        slot.open = true;
                        ConfigurePeer(event.peer);
                    }
                    slot.connected = true;
                    // The game budgets its own unreliable traffic. ENet's throttle would also drop
                    // commands and snapshots whenever round trips vary (a client's slow frame
                    // looks like congestion to it), so it stays open. Set once connected: the
                    // handshake checks the values both ends started with.
                    event.peer->packetThrottleDeceleration = 0;
                    event.peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
                    out.type = TransportEvent::Type::Connected;
                    out.link = LinkOf(event.peer);
                    onEvent(out);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    // The slot may be taken again before the next scan: nothing of this peer carries over.
                    slot.seenAtMs = 0;
                    slot.admitted = false;
                    if (slot.open) {
                        slot.open = false;
                        out.type = TransportEvent::Type::Disconnected;
                        out.link = (uint64_t{slot.generation} << 32) | (index + 1);
                        out.reason = DecodeReason(event.data, slot.connected);
                        slot.connected = false;
                        onEvent(out);
                    }
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    if (slot.open && event.channelID < NetworkProtocol::ChannelCount) {
                        out.type = TransportEvent::Type::Data;
                        out.link = LinkOf(event.peer);
                        out.channel = static_cast<NetworkChannel>(event.channelID);
                        out.data = {event.packet->data, event.packet->dataLength};
                        onEvent(out);
                    }
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
        h.eventCount = 0;
        h.threadTurnRan = false;
    }
}

void NetworkDriver::MarkAdmitted(NetworkLinkId link) {
    if (ENetPeer* peer = PeerOf(link)) slots_[SlotIndex(peer)].admitted = true;
}

int NetworkDriver::HalfOpenCount() const {
    Quiesce();
    int count = 0;
    // As of the last Poll, which enforced the limits: peers an I/O thread let in since wait for
    // the next one.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (PeerAt(i)->state != ENET_PEER_STATE_DISCONNECTED && slots_[i].seenAtMs != 0 && !slots_[i].admitted) ++count;
    return count;
}

void NetworkDriver::DropPeer(size_t index, const std::function<void(const TransportEvent&)>& onEvent) {
    Slot& slot = slots_[index];
    ENetPeer* peer = PeerAt(index);
    const bool reported = slot.open && slot.connected;
    const NetworkLinkId link = LinkOf(peer);
    slot.open = false;
    slot.connected = false;
    slot.seenAtMs = 0;
    slot.admitted = false;
    slot.live = false;
    if (reported) {
        // A real peer that never finished: tell it, and tell the stream the link is gone.
        enet_peer_disconnect_now(peer, kReasonMarker | static_cast<uint32_t>(NetworkStreamDisconnectReason::Timeout));
        TransportEvent out;
        out.type = TransportEvent::Type::Disconnected;
        out.link = link;
        out.reason = NetworkStreamDisconnectReason::Timeout;
        onEvent(out);
    } else {
        // Perhaps not even the sender it claims to be: answer nothing.
        enet_peer_reset(peer);
    }
}

void NetworkDriver::ScanPeers(size_t hostIndex) {
    for (size_t p = 0; p < peersPerHost_; ++p) {
        const ENetPeer& peer = hosts_[hostIndex].host->peers[p];
        Slot& slot = slots_[hostIndex * peersPerHost_ + p];
        slot.live = peer.state != ENET_PEER_STATE_DISCONNECTED;
        if (slot.live) slot.address = peer.address.host;
    }
}

bool NetworkDriver::EnforceHalfOpenLimits(const std::function<void(const TransportEvent&)>& onEvent) {
    const enet_uint32 now = enet_time_get();
    std::erase_if(attempts_, [&](const auto& entry) { return now - entry.second.startMs >= 1000; });

    bool newPeers = false;
    halfOpen_.clear();
    std::vector<size_t>& halfOpen = halfOpen_;
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!slot.live) {
            slot.seenAtMs = 0;
            slot.admitted = false;
            continue;
        }
        if (slot.seenAtMs == 0) {
            newPeers = true;
            slot.seenAtMs = std::max<enet_uint32>(now, 1u);
            slot.admitted = false;
            AttemptWindow& window = attempts_[slot.address];
            if (window.count == 0) window.startMs = now;
            if (++window.count > settings_.maxConnectAttemptsPerAddressPerSecond) {
                DropPeer(i, onEvent);
                continue;
            }
        }
        if (slot.admitted) continue;
        if (now - slot.seenAtMs > settings_.halfOpenTimeoutMs) {
            DropPeer(i, onEvent);
            continue;
        }
        halfOpen.push_back(i);
    }
    if (halfOpen.empty()) return newPeers;

    // Oldest first: the newest of an address over its share goes.
    std::sort(halfOpen.begin(), halfOpen.end(),
              [&](size_t a, size_t b) { return now - slots_[a].seenAtMs > now - slots_[b].seenAtMs; });
    std::unordered_map<uint32_t, std::vector<size_t>> byAddress;
    for (const size_t i : halfOpen) {
        std::vector<size_t>& kept = byAddress[slots_[i].address];
        if (static_cast<int>(kept.size()) >= settings_.maxHalfOpenPerAddress) {
            DropPeer(i, onEvent);
        } else {
            kept.push_back(i);
        }
    }
    // Over the share of all slots: the address holding the most gives up its newest.
    const int maxTotal = std::max(1, settings_.maxConnections / std::max(1, settings_.maxHalfOpenDivisor));
    size_t total = 0;
    for (const auto& [address, kept] : byAddress) total += kept.size();
    while (total > static_cast<size_t>(maxTotal)) {
        auto heaviest = std::max_element(byAddress.begin(), byAddress.end(),
                                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        DropPeer(heaviest->second.back(), onEvent);
        heaviest->second.pop_back();
        --total;
    }
    return newPeers;
}

void NetworkDriver::EnforcePeerLimits(const std::function<void(const TransportEvent&)>& onEvent) {
    // Newest first within each address, so the ones that go are the latest to arrive.
    std::vector<size_t> inUse;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].live && slots_[i].seenAtMs != 0) inUse.push_back(i);
    const enet_uint32 now = enet_time_get();
    std::sort(inUse.begin(), inUse.end(),
              [&](size_t a, size_t b) { return now - slots_[a].seenAtMs > now - slots_[b].seenAtMs; });
    std::unordered_map<uint32_t, int> perAddress;
    int total = 0;
    for (const size_t i : inUse) {
        int& held = perAddress[slots_[i].address];
        if (held >= settings_.maxPeersPerAddress || total >= settings_.maxConnections) {
            DropPeer(i, onEvent);
            continue;
        }
        ++held;
        ++total;
    }
}

void NetworkDriver::Resume() {
    for (const auto& io : ioThreads_) io->Start();
}

void NetworkDriver::Flush() {
    if (hosts_.empty()) return;
    Quiesce();
    // The transport pings only peers it has heard nothing from; under steady unsequenced traffic
    // the round-trip estimate would stay where the handshake left it.
    const enet_uint32 now = enet_time_get();
    if (now - lastPingMs_ >= settings_.pingIntervalMs) {
        lastPingMs_ = now;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].open && slots_[i].connected) enet_peer_ping(PeerAt(i));
        }
    }
    if (!ioThreads_.empty()) {
        for (const auto& io : ioThreads_) io->Start();
        return;
    }
    if (hosts_.size() == 1) {
        enet_host_flush(hosts_[0].host);
        FoldPeers(hosts_[0]);
        FoldCounters(hosts_[0]);
        return;
    }
    // One datagram per peer is most of a large server's send cost: each host sends its own share.
    Jobs::ScheduleParallelFor(static_cast<int>(hosts_.size()), 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            enet_host_flush(hosts_[static_cast<size_t>(k)].host);
            FoldPeers(hosts_[static_cast<size_t>(k)]);
            FoldCounters(hosts_[static_cast<size_t>(k)]);
        }
    }).Complete();
}

void NetworkDriver::FoldCounters(Host& h) {
    h.sentBytes += h.host->totalSentData;
    h.receivedBytes += h.host->totalReceivedData;
    h.host->totalSentData = 0;
    h.host->totalReceivedData = 0;
}

uint64_t NetworkDriver::TotalSentBytes() const {
    Quiesce();
    uint64_t total = 0;
    for (const Host& h : hosts_) total += h.sentBytes + h.host->totalSentData;
    return total;
}

uint64_t NetworkDriver::TotalReceivedBytes() const {
    Quiesce();
    uint64_t total = 0;
    for (const Host& h : hosts_) total += h.receivedBytes + h.host->totalReceivedData;
    return total;
}

NetworkDriver::SocketBuffers NetworkDriver::SocketBufferSizes() const {
    if (hosts_.empty()) return {};
    Quiesce();
    const ENetSocket socket = hosts_[0].host->socket;
    return {static_cast<size_t>(SocketBufferSize(socket, SO_RCVBUF)), static_cast<size_t>(SocketBufferSize(socket, SO_SNDBUF))};
}

NetworkLinkStats NetworkDriver::Stats(NetworkLinkId link) const {
    ENetPeer* peer = PeerOf(link);
    if (peer == nullptr) return {};
    Quiesce();
    NetworkLinkStats stats;
    stats.roundTripTimeMs = static_cast<float>(peer->roundTripTime);
    stats.roundTripVarianceMs = static_cast<float>(peer->roundTripTimeVariance);
    stats.packetLoss = static_cast<float>(peer->packetLoss) / static_cast<float>(ENET_PEER_PACKET_LOSS_SCALE);
    stats.waitingBytes = peer->totalWaitingData;
    return stats;
}

}  // namespace bm
