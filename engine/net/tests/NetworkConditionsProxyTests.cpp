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
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    UdpSink() {
        // Room for every datagram a case sends, so only the relay decides what is lost.
        const int bufferBytes = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        sockaddr_in address{};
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
    // Reads whatever has arrived; counts it and its source ports.
    void Receive(int& count, std::set<uint16_t>& sources) const {
        uint8_t byte = 0;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        while (recvfrom(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length) == 1) {
            ++count;
            sources.insert(ntohs(from.sin_port));
            length = sizeof from;
        }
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
                sentAt = Clock::now();
                client.Send(clientLink, NetworkChannel::ReliableOrdered, ping);
            }
            if (e.type == TransportEvent::Type::Data) echoed = Clock::now() - sentAt;
        });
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
    for (const Case c : {Case{0.0f, 400, 400}, Case{0.5f, 140, 260}, Case{1.0f, 0, 0}}) {
        NetworkConditionsProxy proxy(Endpoint::LoopbackIpv4(upstream.Port()), {.lossRate = c.loss, .seed = 7});
        ASSERT_TRUE(proxy.Start());
        const UdpSink first;
        const UdpSink second;
        int arrived = 0;
        std::set<uint16_t> sources;
        // Paced, and read as it arrives, so no socket buffer overflows: only the relay loses.
        for (int i = 0; i < 200; ++i) {
            first.SendTo(proxy.LocalEndpoint(), 1);
            second.SendTo(proxy.LocalEndpoint(), 2);
            if (i % 20 == 19) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                upstream.Receive(arrived, sources);
            }
        }
        NetworkConditionsStats stats = proxy.Stats();
        for (int i = 0; i < 2000; ++i) {
            upstream.Receive(arrived, sources);
            stats = proxy.Stats();
            if (stats.forwarded + stats.dropped == 400u && static_cast<uint64_t>(arrived) == stats.forwarded) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(stats.forwarded + stats.dropped, 400u);
        EXPECT_EQ(static_cast<uint64_t>(arrived), stats.forwarded) << "loss " << c.loss;
        EXPECT_GE(arrived, c.minArrived) << "loss " << c.loss;
        EXPECT_LE(arrived, c.maxArrived) << "loss " << c.loss;
        if (c.loss == 0.0f) {
            EXPECT_EQ(sources.size(), 2u);
        }
        EXPECT_EQ(stats.clients, 2);
    }
}

TEST(NetworkConditionsProxyTest, RefusesANonIpv4Upstream) {
    NetworkConditionsProxy proxy(Endpoint::LoopbackIpv6(7000), {});
    EXPECT_FALSE(proxy.Start());
    EXPECT_FALSE(proxy.LocalEndpoint().IsValid());
}

}  // namespace
}  // namespace bm
