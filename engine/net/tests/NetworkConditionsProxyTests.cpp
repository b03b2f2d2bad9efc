// The loopback relay that adds delay and loss: a real transport connects through it and sees the
// round trip grow, losses are drawn at the asked share, and each client gets its own upstream peer.
#include "engine/net/NetworkConditionsProxy.h"
#include "engine/net/NetworkDriver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace bm {
namespace {

using Clock = std::chrono::steady_clock;

// A bound UDP socket that counts what reaches it and knows who sent it.
struct UdpSink {
    // Non-blocking, so a read on an empty queue returns at once and Drain can keep to its
    // deadline.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    UdpSink() {
        sockaddr_in address{};
        // The port stays zero from the value initialisation, so the kernel picks a free one at
        // bind and Port() has to ask for it afterwards.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~UdpSink() { close(fd); }
    uint16_t Port() const {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        return ntohs(bound.sin_port);
    }
    void SendTo(const Endpoint& to, uint8_t value) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(to.Port());
        address.sin_addr.s_addr = htonl(to.Ipv4HostOrder());
        sendto(fd, &value, 1, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // Drains for a while; returns how many arrived and from how many source ports.
    std::pair<int, size_t> Drain(std::chrono::milliseconds window) const {
        // The payload byte is read and thrown away: only the count and the sender's port matter.
        // Everything runs on loopback, so the port alone tells senders apart.
        int count = 0;
        std::set<uint16_t> sources;
        const auto end = Clock::now() + window;
        // Runs for the whole window even after the queue empties, since a datagram may still be on
        // its way through the relay, and a result of zero only means something after a full wait.
        while (Clock::now() < end) {
            uint8_t byte = 0;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (recvfrom(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length) == 1) {
                ++count;
                sources.insert(ntohs(from.sin_port));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return {count, sources.size()};
    }
};

TEST(NetworkConditionsProxyTest, ATransportThroughTheProxySeesTheAddedRoundTrip) {
    NetworkDriver server{NetworkSettings{}};
    NetworkDriver client{NetworkSettings{}};
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    NetworkConditionsProxy proxy(server.LocalEndpoint(), {.delayMs = 40});
    ASSERT_TRUE(proxy.Start());
    ASSERT_TRUE(client.Connect(proxy.LocalEndpoint()) != 0);

    NetworkLinkId serverLink = 0;
    NetworkLinkId clientLink = 0;
    Clock::time_point sentAt{};
    // Zero stands for "no echo yet": it keeps the loop going, and the assertion after the loop
    // uses it to tell a lost echo from a measured one.
    Clock::duration echoed{};
    const uint8_t ping[] = {1, 2, 3};
    for (int i = 0; i < 2000 && echoed == Clock::duration{}; ++i) {
        server.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) serverLink = e.link;
            if (e.type == TransportEvent::Type::Data) server.Send(e.link, NetworkChannel::ReliableOrdered, e.data);
        });
        client.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) {
                clientLink = e.link;
                // The clock is read before the send, so the measured time covers the whole trip
                // from queuing the request to handling its echo.
                sentAt = Clock::now();
                client.Send(clientLink, NetworkChannel::ReliableOrdered, ping);
            }
            if (e.type == TransportEvent::Type::Data) echoed = Clock::now() - sentAt;
        });
        // Flushing after both polls sends out in this pass what the callbacks queued, the ping or
        // its echo, rather than leaving it for a later poll.
        server.Flush();
        client.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(serverLink, 0u);
    ASSERT_NE(echoed, Clock::duration{});
    // Two crossings each way: the request and the echo, 40 ms each.
    EXPECT_GE(echoed, std::chrono::milliseconds(80));
    // The server sees the relay's own socket, not the client's.
    EXPECT_NE(server.RemoteEndpoint(serverLink).Port(), client.LocalEndpoint().Port());
}

TEST(NetworkConditionsProxyTest, LossIsDrawnAtTheAskedShareAndEachClientGetsItsOwnPeer) {
    const UdpSink upstream;
    struct Case {
        float loss;
        int minArrived;
        int maxArrived;
    };
    // Two clients send 200 datagrams each, 400 in all. At half loss about 200 should arrive, with
    // a standard deviation of 10 (the root of 400 x 0.5 x 0.5), so 140 to 260 leaves six
    // deviations on either side. No loss and total loss must be exact.
    for (const Case c : {Case{0.0f, 400, 400}, Case{0.5f, 140, 260}, Case{1.0f, 0, 0}}) {
        NetworkConditionsProxy proxy(Endpoint::LoopbackIpv4(upstream.Port()), {.lossRate = c.loss, .seed = 7});
        ASSERT_TRUE(proxy.Start());
        // Both sockets are open at the same time, so their ports differ and the relay sees two
        // clients. The proxy is new for each case, so its counts start afresh.
        const UdpSink first;
        const UdpSink second;
        for (int i = 0; i < 200; ++i) {
            first.SendTo(proxy.LocalEndpoint(), 1);
            second.SendTo(proxy.LocalEndpoint(), 2);
        }
        // The upstream socket is shared by all cases, so this wait also keeps one case's late
        // datagrams from being counted in the next.
        const auto [arrived, sources] = upstream.Drain(std::chrono::milliseconds(150));
        EXPECT_GE(arrived, c.minArrived) << "loss " << c.loss;
        EXPECT_LE(arrived, c.maxArrived) << "loss " << c.loss;
        // With loss, the number of ports seen depends on what got through; at total loss it is
        // zero.
        if (c.loss == 0.0f) {
            EXPECT_EQ(sources, 2u);
        }
        const NetworkConditionsStats stats = proxy.Stats();
        // Each datagram is counted once, as forwarded or as dropped, and a client counts even when
        // all it sent was lost.
        EXPECT_EQ(stats.forwarded + stats.dropped, 400u);
        EXPECT_EQ(stats.clients, 2);
    }
}

TEST(NetworkConditionsProxyTest, RefusesANonIpv4Upstream) {
    // Construction accepts the IPv6 address; the refusal comes from Start, and the local endpoint
    // stays invalid after it.
    NetworkConditionsProxy proxy(Endpoint::LoopbackIpv6(7000), {});
    EXPECT_FALSE(proxy.Start());
    EXPECT_FALSE(proxy.LocalEndpoint().IsValid());
}

}  // namespace
}  // namespace bm
