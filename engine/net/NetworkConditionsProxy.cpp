// The relay's sockets and its delay queue, served by one poll loop.
#include "engine/net/NetworkConditionsProxy.h"

#include "engine/core/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

namespace bm {

namespace {

using Clock = std::chrono::steady_clock;

// A relay holds a socket per client address; past this many, new addresses are ignored.
constexpr size_t kMaxClients = 4096;
// An IPv4 UDP payload stays below 64 KiB, so a receive into a buffer of this size never cuts a
// datagram short.
constexpr size_t kMaxDatagram = 65536;

uint64_t AddressKey(const sockaddr_in& address) {
    return (static_cast<uint64_t>(ntohl(address.sin_addr.s_addr)) << 16) | ntohs(address.sin_port);
}

sockaddr_in ToSockaddr(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.Port());
    address.sin_addr.s_addr = htonl(endpoint.Ipv4HostOrder());
    return address;
}

// Returns -1 on failure; otherwise the caller owns the descriptor. It must be non-blocking,
// because Run reads each socket until a receive fails and would hang on the last one.
int OpenUdpSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Bursts of snapshots must queue here, not be dropped by the kernel: loss is ours to choose.
    const int bufferBytes = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    return fd;
}

// The port stays 0, so the kernel picks a free one; Start reads it back with getsockname.
bool BindLoopback(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

// The state of one run: Start builds it, Run's thread works on it, and Stop frees it after joining
// that thread. Sessions are only ever appended, so an index into them stays valid for the whole
// run.
struct NetworkConditionsProxy::Relay {
    struct Session {
        int fd = -1;
        sockaddr_in client{};
    };
    struct Pending {
        Clock::time_point due;
        uint64_t sequence = 0;
        // An index rather than a pointer, since the session vector may reallocate while the
        // datagram waits.
        size_t session = 0;
        bool toUpstream = false;
        std::vector<uint8_t> data;
    };
    struct Later {
        bool operator()(const Pending& a, const Pending& b) const {
            // A priority queue keeps its largest element on top, so the comparison is reversed to
            // bring up the earliest due time. Equal times fall back to the sequence number, which
            // keeps arrival order.
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    int listenFd = -1;
    int wakeFd = -1;
    sockaddr_in upstream{};
    Endpoint local;
    std::vector<Session> sessions;
    std::unordered_map<uint64_t, size_t> sessionByAddress;
    std::priority_queue<Pending, std::vector<Pending>, Later> queue;
    uint64_t sequence = 0;
    std::mt19937_64 random;
    NetworkConditions conditions;

    ~Relay() {
        for (const Session& session : sessions) close(session.fd);
        if (listenFd >= 0) close(listenFd);
        if (wakeFd >= 0) close(wakeFd);
    }
};

NetworkConditionsProxy::NetworkConditionsProxy(const Endpoint& upstream, const NetworkConditions& conditions)
    : upstream_(upstream), conditions_(conditions) {}

NetworkConditionsProxy::~NetworkConditionsProxy() { Stop(); }

bool NetworkConditionsProxy::Start() {
    if (IsRunning()) return true;
    if (upstream_.Family() != AddressFamily::IPv4) {
        Log::Error("[Net] The network conditions proxy relays to IPv4 endpoints only, not {0}", upstream_.ToString());
        return false;
    }
    auto relay = std::make_unique<Relay>();
    relay->listenFd = OpenUdpSocket();
    relay->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // On an early return the Relay destructor closes whichever descriptors were opened.
    if (relay->listenFd < 0 || relay->wakeFd < 0 || !BindLoopback(relay->listenFd)) {
        Log::Error("[Net] The network conditions proxy cannot open its socket: errno {0}", errno);
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(relay->listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    relay->local = Endpoint::LoopbackIpv4(ntohs(bound.sin_port));
    relay->upstream = ToSockaddr(upstream_);
    {
        const std::lock_guard lock(mutex_);
        relay->conditions = conditions_;
        relay->random.seed(conditions_.seed);
        // The current conditions were just copied, so an earlier change needs no second pickup.
        conditionsChanged_ = false;
    }
    // The relay must be in place and the stop flag cleared before the thread starts, because Run
    // reads both at once.
    relay_ = std::move(relay);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void NetworkConditionsProxy::Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    const uint64_t one = 1;
    // Makes the eventfd readable, so a sleeping poll returns now instead of at its timeout.
    [[maybe_unused]] const ssize_t written = write(relay_->wakeFd, &one, sizeof one);
    thread_.join();
    relay_.reset();
}

Endpoint NetworkConditionsProxy::LocalEndpoint() const { return relay_ ? relay_->local : Endpoint{}; }

// Run copies the new values at the top of its next pass. Datagrams already queued keep their due
// times, and a new seed does not reseed the running generator.
void NetworkConditionsProxy::SetConditions(const NetworkConditions& conditions) {
    const std::lock_guard lock(mutex_);
    conditions_ = conditions;
    conditionsChanged_ = true;
}

NetworkConditionsStats NetworkConditionsProxy::Stats() const {
    // Three separate atomic loads, so the numbers may come from slightly different moments.
    return {forwarded_.load(), dropped_.load(), clients_.load()};
}

void NetworkConditionsProxy::Run() {
    Relay& relay = *relay_;
    std::vector<uint8_t> buffer(kMaxDatagram);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<pollfd> fds;

    // Queues one datagram, or drops it as the line would.
    const auto schedule = [&](size_t session, bool toUpstream, size_t size) {
        const NetworkConditions& c = relay.conditions;
        // A rate of 0.25 drops about one datagram in four; a rate of 0 skips the draw altogether.
        if (c.lossRate > 0.0f && unit(relay.random) < c.lossRate) {
            ++dropped_;
            return;
        }
        uint32_t delay = c.delayMs;
        // The modulus is one more than the jitter so that the full value can occur: delay 50 with
        // jitter 20 gives 50 to 70 ms.
        if (c.jitterMs > 0) delay += static_cast<uint32_t>(relay.random() % (c.jitterMs + 1u));
        // The bytes are copied because the next receive overwrites the shared buffer.
        relay.queue.push({Clock::now() + std::chrono::milliseconds(delay), relay.sequence++, session, toUpstream,
                          std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size))});
    };

    while (!stop_) {
        {
            const std::lock_guard lock(mutex_);
            if (conditionsChanged_) {
                relay.conditions = conditions_;
                conditionsChanged_ = false;
            }
        }
        // Send what is due.
        const Clock::time_point now = Clock::now();
        while (!relay.queue.empty() && relay.queue.top().due <= now) {
            // Both references are used before the pop, which destroys the queued datagram.
            const Relay::Pending& pending = relay.queue.top();
            const Relay::Session& session = relay.sessions[pending.session];
            // A session socket is connected to the upstream and needs no address. Replies leave
            // through the listening socket, so the client sees them come from the endpoint it sent
            // to.
            if (pending.toUpstream)
                send(session.fd, pending.data.data(), pending.data.size(), 0);
            else
                sendto(relay.listenFd, pending.data.data(), pending.data.size(), 0,
                       reinterpret_cast<const sockaddr*>(&session.client), sizeof session.client);
            ++forwarded_;
            relay.queue.pop();
        }

        int timeoutMs = 50;
        if (!relay.queue.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(relay.queue.top().due - Clock::now());
            // An overdue datagram gives a negative wait, which poll would take as no timeout at
            // all, hence the lower bound of 0.
            timeoutMs = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 50));
        }
        // Rebuilt each pass because sessions may have been added. The wake descriptor is at 0, the
        // listening socket at 1, and session i at i + 2.
        fds.clear();
        fds.push_back({relay.wakeFd, POLLIN, 0});
        fds.push_back({relay.listenFd, POLLIN, 0});
        for (const Relay::Session& session : relay.sessions) fds.push_back({session.fd, POLLIN, 0});
        // On a timeout the loop goes back to send what has come due.
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) continue;
        if (fds[0].revents & POLLIN) break;

        if (fds[1].revents & POLLIN) {
            for (;;) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = recvfrom(relay.listenFd, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &fromLength);
                // Only a negative result ends the drain; 0 is an empty datagram and is relayed
                // like the rest.
                if (got < 0) break;
                const uint64_t key = AddressKey(from);
                auto found = relay.sessionByAddress.find(key);
                if (found == relay.sessionByAddress.end()) {
                    // Moves on to the next datagram instead of leaving the loop, so known clients
                    // queued behind a refused one are still served.
                    if (relay.sessions.size() >= kMaxClients) continue;
                    const int fd = OpenUdpSocket();
                    if (fd < 0 || !BindLoopback(fd) ||
                        connect(fd, reinterpret_cast<const sockaddr*>(&relay.upstream), sizeof relay.upstream) != 0) {
                        if (fd >= 0) close(fd);
                        Log::Error("[Net] The network conditions proxy cannot open an upstream socket: errno {0}", errno);
                        continue;
                    }
                    relay.sessions.push_back({fd, from});
                    // Stores the index of the session just appended, so later datagrams from this
                    // address reuse its upstream socket.
                    found = relay.sessionByAddress.emplace(key, relay.sessions.size() - 1).first;
                    clients_ = static_cast<int>(relay.sessions.size());
                }
                schedule(found->second, true, static_cast<size_t>(got));
            }
        }
        // Bounded by the polled descriptors, not the sessions: one added above has no entry yet
        // and is first polled in the next pass. With 5 entries, i runs from 0 to 2.
        for (size_t i = 0; i + 2 < fds.size(); ++i) {
            if (!(fds[i + 2].revents & POLLIN)) continue;
            for (;;) {
                const ssize_t got = recv(relay.sessions[i].fd, buffer.data(), buffer.size(), 0);
                if (got < 0) break;
                schedule(i, false, static_cast<size_t>(got));
            }
        }
    }
}

}  // namespace bm
