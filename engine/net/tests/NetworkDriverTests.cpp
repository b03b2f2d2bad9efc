// The ENet transport on loopback: connect, both channels, loss injection, time-out, refusals.
#include "engine/core/LogCapture.h"
#include "engine/net/NetworkDriver.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace bm {
namespace {

struct Pair {
    NetworkDriver server;
    NetworkDriver client;
    NetworkLinkId serverLink = 0;
    NetworkLinkId clientLink = 0;
    bool clientConnected = false;
    std::vector<std::string> serverReceived;
    std::vector<TransportEvent::Type> clientEvents;
    NetworkStreamDisconnectReason lastServerDisconnect = NetworkStreamDisconnectReason::None;

    explicit Pair(NetworkSettings s = {}) : server(s), client(s) {}

    void Pump(bool pumpClient = true) {
        server.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) serverLink = e.link;
            if (e.type == TransportEvent::Type::Data) serverReceived.emplace_back(e.data.begin(), e.data.end());
            if (e.type == TransportEvent::Type::Disconnected) lastServerDisconnect = e.reason;
        });
        if (pumpClient) {
            client.Poll([&](const TransportEvent& e) {
                clientEvents.push_back(e.type);
                if (e.type == TransportEvent::Type::Connected) clientConnected = true;
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    template <typename F>
    bool PumpUntil(F done, int iterations = 500, bool pumpClient = true) {
        for (int i = 0; i < iterations && !done(); ++i) Pump(pumpClient);
        return done();
    }

    void Connect() {
        ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
        const Endpoint bound = server.LocalEndpoint();
        ASSERT_NE(bound.Port(), 0);
        clientLink = client.Connect(bound);
        ASSERT_NE(clientLink, 0u);
        ASSERT_TRUE(PumpUntil([&] { return clientConnected && serverLink != 0; }));
    }
};

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(NetworkDriverTest, CarriesReliableAndUnsequencedPacketsAndDropsWhatTheHookSays) {
    Pair p;
    p.Connect();
    int dropped = 0;
    p.client.SetDropHook([&](NetworkLinkId, std::span<const uint8_t> data) {
        const bool drop = data.size() == 4;  // "drop"
        dropped += drop;
        return drop;
    });
    ASSERT_TRUE(p.client.Send(p.clientLink, NetworkChannel::ReliableOrdered, Bytes("rpc")));
    ASSERT_TRUE(p.client.Send(p.clientLink, NetworkChannel::Unsequenced, Bytes("drop")));
    ASSERT_TRUE(p.client.Send(p.clientLink, NetworkChannel::Unsequenced, Bytes("cmd")));
    // The hook never sees reliable traffic: the transport would resend it anyway.
    ASSERT_TRUE(p.client.Send(p.clientLink, NetworkChannel::ReliableOrdered, Bytes("drop")));
    p.client.Flush();
    ASSERT_TRUE(p.PumpUntil([&] { return p.serverReceived.size() >= 3; }));
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(std::count(p.serverReceived.begin(), p.serverReceived.end(), "drop"), 1);
    EXPECT_EQ(std::count(p.serverReceived.begin(), p.serverReceived.end(), "rpc"), 1);
    EXPECT_EQ(std::count(p.serverReceived.begin(), p.serverReceived.end(), "cmd"), 1);
}

TEST(NetworkDriverTest, ASilentPeerTimesOut) {
    NetworkSettings fast;
    fast.timeoutMs = 100;
    fast.pingIntervalMs = 20;
    Pair p(fast);
    p.Connect();
    // The client stops answering; only the server is pumped.
    ASSERT_TRUE(p.PumpUntil([&] { return p.lastServerDisconnect != NetworkStreamDisconnectReason::None; }, 2000, false));
    EXPECT_EQ(p.lastServerDisconnect, NetworkStreamDisconnectReason::Timeout);
    EXPECT_FALSE(p.server.IsOpen(p.serverLink));
}

TEST(NetworkDriverTest, ALocalDisconnectTellsTheOtherEndWhyAndClosesTheLinkAtOnce) {
    Pair p;
    p.Connect();
    p.client.Disconnect(p.clientLink, NetworkStreamDisconnectReason::AuthenticationFailure);
    EXPECT_FALSE(p.client.IsOpen(p.clientLink));
    EXPECT_FALSE(p.client.Send(p.clientLink, NetworkChannel::ReliableOrdered, Bytes("x")));
    ASSERT_TRUE(p.PumpUntil([&] { return p.lastServerDisconnect != NetworkStreamDisconnectReason::None; }));
    EXPECT_EQ(p.lastServerDisconnect, NetworkStreamDisconnectReason::AuthenticationFailure);
    // No event for the link that was closed locally.
    EXPECT_EQ(std::count(p.clientEvents.begin(), p.clientEvents.end(), TransportEvent::Type::Disconnected), 0);
}

TEST(NetworkDriverTest, RefusesIpv6AndUnreachableEndpointsWithAClearError) {
    LogCapture log;
    NetworkDriver driver(NetworkSettings{});
    EXPECT_FALSE(driver.Listen(Endpoint::LoopbackIpv6(7000)));
    EXPECT_EQ(driver.Connect(Endpoint::LoopbackIpv6(7000)), 0u);
    EXPECT_EQ(log.Count("supports IPv4 endpoints only"), 2u);
    EXPECT_EQ(driver.Connect(Endpoint::AnyIpv4(7000)), 0u);
    EXPECT_EQ(driver.Connect(Endpoint()), 0u);
    EXPECT_FALSE(driver.IsListening());
}

}  // namespace
}  // namespace bm
