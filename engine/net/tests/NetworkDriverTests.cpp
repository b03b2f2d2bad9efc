// The ENet transport on loopback: connect, both channels, loss injection, time-out, refusals.
#include "engine/core/LogCapture.h"
#include "engine/net/NetworkDriver.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/NetworkProtocol.h"

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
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

// A peer on the library's own defaults, which would send packets of any size.
struct RawPeer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;

    explicit RawPeer(const Endpoint& server) {
        host = enet_host_create(nullptr, 1, NetworkProtocol::ChannelCount, 0, 0);
        ENetAddress address{};
        std::memcpy(&address.host, server.RawAddress().data(), 4);
        address.port = server.Port();
        peer = enet_host_connect(host, &address, NetworkProtocol::ChannelCount, 0);
    }
    ~RawPeer() { enet_host_destroy(host); }
    void Pump() {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    void Send(NetworkChannel channel, const std::vector<uint8_t>& data, enet_uint32 flags) {
        enet_peer_send(peer, static_cast<enet_uint8>(channel), enet_packet_create(data.data(), data.size(), flags));
        enet_host_flush(host);
    }
};

TEST(NetworkDriverTest, APacketOverTheLimitIsRefusedBeforeItIsPutTogether) {
    NetworkDriver server{NetworkSettings{}};
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    RawPeer raw(server.LocalEndpoint());
    std::vector<size_t> received;
    const auto pump = [&] {
        raw.Pump();
        server.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Data) received.push_back(e.data.size());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int i = 0; i < 500 && !raw.connected; ++i) pump();
    ASSERT_TRUE(raw.connected);

    // Larger than any message of ours, in both channels; then one small packet that must still come.
    raw.Send(NetworkChannel::ReliableOrdered, std::vector<uint8_t>(NetworkProtocol::MaxPacketSize + 1, 1), ENET_PACKET_FLAG_RELIABLE);
    raw.Send(NetworkChannel::Unsequenced, std::vector<uint8_t>(256 * 1024, 2),
             ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    for (int i = 0; i < 50; ++i) pump();
    raw.Send(NetworkChannel::Unsequenced, std::vector<uint8_t>(3, 3), ENET_PACKET_FLAG_UNSEQUENCED);
    for (int i = 0; i < 300 && std::find(received.begin(), received.end(), 3u) == received.end(); ++i) pump();
    for (int i = 0; i < 50; ++i) pump();
    EXPECT_EQ(std::count(received.begin(), received.end(), 3u), 1);
    for (const size_t size : received) EXPECT_LE(size, NetworkProtocol::MaxPacketSize);
}

TEST(NetworkDriverTest, APeerCannotMakeTheTransportHoldMoreThanTheWaitingLimit) {
    NetworkSettings settings;
    settings.maxWaitingDataBytes = NetworkProtocol::MaxPacketSize;
    // One event per update, so what arrives in a burst stays queued inside the transport.
    settings.receiveQueueCapacity = 1;
    NetworkDriver server(settings);
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    RawPeer raw(server.LocalEndpoint());
    NetworkLinkId link = 0;
    size_t handedOut = 0;
    const auto poll = [&] {
        server.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) link = e.link;
            if (e.type == TransportEvent::Type::Data) ++handedOut;
        });
    };
    for (int i = 0; i < 500 && !(raw.connected && link != 0); ++i) {
        raw.Pump();
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(raw.connected && link != 0);

    // A burst of four times the limit in unsequenced packets, which no send window holds back.
    constexpr size_t packetSize = 1000;
    const size_t burst = 4 * settings.maxWaitingDataBytes / packetSize;
    for (size_t i = 0; i < burst; ++i) {
        const std::vector<uint8_t> data(packetSize, static_cast<uint8_t>(i));
        enet_peer_send(raw.peer, static_cast<enet_uint8>(NetworkChannel::Unsequenced),
                       enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_UNSEQUENCED));
        if (i % 32 == 31) enet_host_flush(raw.host);
    }
    enet_host_flush(raw.host);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    size_t mostWaiting = 0;
    for (int i = 0; i < 50; ++i) {
        poll();
        mostWaiting = std::max(mostWaiting, server.Stats(link).waitingBytes);
    }
    // The check comes before each packet is queued, so one packet may go past the limit.
    EXPECT_GE(mostWaiting, settings.maxWaitingDataBytes - packetSize);
    EXPECT_LE(mostWaiting, settings.maxWaitingDataBytes + packetSize);
    EXPECT_LT(handedOut, burst);

    // Nothing is wedged: once the queue drains, new data comes through.
    const size_t before = handedOut;
    for (int i = 0; i < 400 && server.Stats(link).waitingBytes > 0; ++i) poll();
    raw.Send(NetworkChannel::ReliableOrdered, std::vector<uint8_t>(16, 7), ENET_PACKET_FLAG_RELIABLE);
    for (int i = 0; i < 300 && handedOut == before + 0; ++i) {
        raw.Pump();
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(handedOut, before);
}

TEST(NetworkDriverTest, SocketBuffersGrowWithTheConnectionsTheServerHolds) {
    struct Case {
        int maxConnections;
        size_t expected;
    };
    NetworkSettings base;
    const Case cases[] = {
        {1, base.socketBufferFloorBytes},
        {16, base.socketBufferFloorBytes},
        {1250, size_t{1250} * base.socketBufferBytesPerConnection},
    };
    for (const Case& c : cases) {
        NetworkSettings settings;
        settings.maxConnections = c.maxConnections;
        EXPECT_EQ(NetworkDriver::SocketBufferTarget(settings), c.expected) << c.maxConnections;
        NetworkDriver server(settings);
        ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
        const NetworkDriver::SocketBuffers granted = server.SocketBufferSizes();
        // Where the kernel's cap allows it (a warning says when it does not).
        EXPECT_GE(granted.receiveBytes, c.expected) << c.maxConnections;
        EXPECT_GE(granted.sendBytes, c.expected) << c.maxConnections;
    }
}

TEST(NetworkDriverTest, OneAddressHoldsNoMoreThanItsShareOfPeers) {
    NetworkSettings settings;
    settings.maxPeersPerAddress = 2;
    NetworkDriver server(settings);
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    std::vector<std::unique_ptr<NetworkDriver>> clients;
    int connected = 0;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<NetworkDriver>(NetworkSettings{}));
        ASSERT_NE(clients.back()->Connect(server.LocalEndpoint()), 0u);
    }
    for (int i = 0; i < 400; ++i) {
        server.Poll([&](const TransportEvent& e) { connected += e.type == TransportEvent::Type::Connected; });
        for (auto& c : clients) c->Poll([](const TransportEvent&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(connected, 2);
}

TEST(NetworkDriverTest, PeersSpreadOverHostsSharingThePortKeepTheLimitsOfOne) {
    struct Case {
        int hosts;
        int maxConnections;
        int maxPeersPerAddress;
        int clients;
        int expected;
        bool ioThreads = false;
    };
    const Case cases[] = {
        {1, 64, 64, 24, 24},
        {4, 64, 64, 24, 24},
        {4, 64, 5, 24, 5},
        {4, 7, 64, 24, 7},
        {1, 7, 64, 24, 7, true},
        {4, 64, 64, 24, 24, true},
        {4, 64, 5, 24, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ioThreads ? "I/O threads" : "serviced by the caller");
        NetworkSettings settings;
        settings.ioThreads = c.ioThreads;
        settings.transportHosts = c.hosts;
        settings.maxConnections = c.maxConnections;
        settings.maxPeersPerAddress = c.maxPeersPerAddress;
        settings.maxHalfOpenPerAddress = 64;
        settings.maxHalfOpenDivisor = 1;
        NetworkDriver server(settings);
        ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
        EXPECT_EQ(server.HostCount(), c.hosts);
        // Sharing the port never means sharing it with a second server.
        NetworkDriver second(settings);
        EXPECT_FALSE(second.Listen(server.LocalEndpoint())) << c.hosts;

        std::vector<std::unique_ptr<NetworkDriver>> clients;
        std::vector<NetworkLinkId> links;
        std::vector<int> echoed(static_cast<size_t>(c.clients), 0);
        for (int i = 0; i < c.clients; ++i) {
            clients.push_back(std::make_unique<NetworkDriver>(NetworkSettings{}));
            links.push_back(clients.back()->Connect(server.LocalEndpoint()));
        }
        std::vector<NetworkLinkId> open;
        int received = 0;
        const auto pump = [&] {
            server.Poll([&](const TransportEvent& e) {
                if (e.type == TransportEvent::Type::Connected) open.push_back(e.link);
                if (e.type == TransportEvent::Type::Disconnected) std::erase(open, e.link);
                if (e.type == TransportEvent::Type::Data) {
                    ++received;
                    server.Send(e.link, NetworkChannel::Unsequenced, e.data);
                }
            });
            server.Flush();
            for (size_t i = 0; i < clients.size(); ++i) {
                clients[i]->Poll([&](const TransportEvent& e) {
                    if (e.type == TransportEvent::Type::Connected)
                        clients[i]->Send(links[i], NetworkChannel::ReliableOrdered, Bytes("hello"));
                    if (e.type == TransportEvent::Type::Data) ++echoed[i];
                });
                clients[i]->Flush();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (int i = 0; i < 300; ++i) pump();
        EXPECT_EQ(static_cast<int>(open.size()), c.expected) << c.hosts << " hosts, " << c.maxConnections << " connections";
        EXPECT_EQ(received, c.expected) << c.hosts;
        EXPECT_EQ(std::count(echoed.begin(), echoed.end(), 1), c.expected) << c.hosts;
    }
}

// A batch of unsequenced sends over several hosts (sent side by side on the workers) reaches
// every far end, each link's packets in the order given; a link that is not open is answered no.
TEST(NetworkDriverTest, ABatchOfUnsequencedSendsKeepsEachLinksOrderAcrossHosts) {
    struct Case {
        int hosts;
        bool ioThreads;
    };
    Jobs::SetWorkerCount(8);
    for (const Case c : {Case{1, false}, Case{4, false}, Case{4, true}}) {
        SCOPED_TRACE(std::to_string(c.hosts) + (c.ioThreads ? " hosts, I/O threads" : " hosts"));
        NetworkSettings settings;
        settings.ioThreads = c.ioThreads;
        settings.transportHosts = c.hosts;
        NetworkDriver server(settings);
        ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
        constexpr int kClients = 12;
        std::vector<std::unique_ptr<NetworkDriver>> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<NetworkDriver>(NetworkSettings{}));
            clients.back()->Connect(server.LocalEndpoint());
        }
        std::vector<NetworkLinkId> open;
        std::vector<std::vector<std::string>> got(kClients);
        const auto pump = [&] {
            server.Poll([&](const TransportEvent& e) {
                if (e.type == TransportEvent::Type::Connected) open.push_back(e.link);
            });
            server.Flush();
            for (size_t i = 0; i < clients.size(); ++i) {
                clients[i]->Poll([&](const TransportEvent& e) {
                    if (e.type == TransportEvent::Type::Data) got[i].emplace_back(e.data.begin(), e.data.end());
                });
                clients[i]->Flush();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        for (int i = 0; i < 400 && open.size() < kClients; ++i) pump();
        ASSERT_EQ(open.size(), static_cast<size_t>(kClients));
        // Three rounds over every link, interleaved, and one link that never was.
        std::vector<std::string> texts;
        std::vector<NetworkDriver::UnsequencedSend> sends;
        for (int round = 0; round < 3; ++round)
            for (size_t l = 0; l < open.size(); ++l) texts.push_back(std::to_string(open[l]) + "/" + std::to_string(round));
        for (size_t k = 0; k < texts.size(); ++k) sends.push_back({open[k % open.size()], Bytes(texts[k])});
        sends.push_back({open[0] + (uint64_t{1} << 40), Bytes("nobody")});
        server.SendUnsequenced(sends);
        for (size_t k = 0; k + 1 < sends.size(); ++k) EXPECT_TRUE(sends[k].sent) << texts[k];
        EXPECT_FALSE(sends.back().sent);
        for (int i = 0; i < 100; ++i) pump();
        size_t total = 0;
        for (const auto& packets : got) {
            total += packets.size();
            ASSERT_EQ(packets.size(), 3u);
            const std::string link = packets[0].substr(0, packets[0].find('/'));
            for (int round = 0; round < 3; ++round) EXPECT_EQ(packets[static_cast<size_t>(round)], link + "/" + std::to_string(round));
        }
        EXPECT_EQ(total, 3u * kClients);
    }
    Jobs::SetWorkerCount(0);
}

// What the driver counts as sent on each link is what that link's far end received, transport
// headers, fragments, acknowledgements and pings included, across the library's once-a-second
// reset of its own per-peer counts.
TEST(NetworkDriverTest, EachLinksSentBytesAreWhatItsFarEndReceived) {
    struct Case {
        int hosts;
        bool ioThreads;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.ioThreads ? "I/O threads" : "serviced by the caller");
        NetworkSettings settings;
        settings.transportHosts = c.hosts;
        settings.ioThreads = c.ioThreads;
        settings.pingIntervalMs = 100;
        NetworkDriver server(settings);
        ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
        NetworkDriver heavyClient{NetworkSettings{}}, lightClient{NetworkSettings{}};
        NetworkDriver* clients[] = {&heavyClient, &lightClient};
        NetworkLinkId clientLinks[2] = {heavyClient.Connect(server.LocalEndpoint()), lightClient.Connect(server.LocalEndpoint())};
        NetworkLinkId serverLinks[2] = {};
        bool connected[2] = {};
        const std::vector<uint8_t> data(3000, 0x5a);
        const auto frame = [&](int f) {
            server.Poll([&](const TransportEvent& e) {
                if (e.type != TransportEvent::Type::Connected) return;
                const bool heavy = server.RemoteEndpoint(e.link).Port() == heavyClient.LocalEndpoint().Port();
                serverLinks[heavy ? 0 : 1] = e.link;
                // As the stream does once its handshake is through: else the link would be
                // dropped as half-open after halfOpenTimeoutMs, which a slow machine's run passes.
                server.MarkAdmitted(e.link);
            });
            if (serverLinks[0] != 0) {
                server.Send(serverLinks[0], NetworkChannel::Unsequenced,
                            std::span(data).first(100 + static_cast<size_t>(f * 53) % 1100));
                if (f % 5 == 0) server.Send(serverLinks[0], NetworkChannel::ReliableOrdered, std::span(data).first(2500));
            }
            if (serverLinks[1] != 0) server.Send(serverLinks[1], NetworkChannel::Unsequenced, std::span(data).first(20));
            server.Flush();
            for (int k = 0; k < 2; ++k) {
                clients[k]->Poll([&](const TransportEvent& e) { connected[k] |= e.type == TransportEvent::Type::Connected; });
                // Reliable traffic upstream, which the server acknowledges.
                if (connected[k] && f % 3 == 0) clients[k]->Send(clientLinks[k], NetworkChannel::ReliableOrdered, std::span(data).first(40));
                clients[k]->Flush();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        int f = 0;
        for (; f < 500 && (serverLinks[0] == 0 || serverLinks[1] == 0 || !connected[0] || !connected[1]); ++f) frame(f);
        ASSERT_NE(serverLinks[0], 0u);
        ASSERT_NE(serverLinks[1], 0u);
        for (int settle = 0; settle < 20; ++settle) frame(f++);
        const uint64_t sentBefore[2] = {server.SentBytes(serverLinks[0]), server.SentBytes(serverLinks[1])};
        const uint64_t receivedBefore[2] = {heavyClient.TotalReceivedBytes(), lightClient.TotalReceivedBytes()};
        // Past the library's reset and through enough frames for the traffic bounds below, however
        // slowly a loaded machine runs them.
        const auto started = std::chrono::steady_clock::now();
        const int firstMeasured = f;
        while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1300) || f - firstMeasured < 800) frame(f++);
        // Let the last datagrams land.
        for (int k = 0; k < 10; ++k) {
            for (NetworkDriver* client : clients) client->Poll([](const TransportEvent&) {});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(server.IsOpen(serverLinks[k])) << "link " << k << " dropped";
            const auto counted = static_cast<double>(server.SentBytes(serverLinks[k]) - sentBefore[k]);
            const auto received = static_cast<double>(clients[k]->TotalReceivedBytes() - receivedBefore[k]);
            SCOPED_TRACE(k == 0 ? "heavy link" : "light link");
            EXPECT_GT(received, k == 0 ? 400000.0 : 20000.0);
            EXPECT_NEAR(counted / received, 1.0, 0.05) << counted << " counted, " << received << " received";
        }
    }
}

}  // namespace
#if defined(__linux__)
// The nice value of each of this process's threads, from /proc (field 19 of each task's stat).
static std::vector<int> ThreadNiceValues() {
    std::vector<int> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name may hold spaces; the fields after it are plain.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i < 19 && rest >> field; ++i) {
        }
        int nice = 0;
        if (rest >> nice) out.push_back(nice);
    }
    return out;
}

// Each I/O thread runs at the nice value asked for, and only they do: the caller's thread (which
// simulates) keeps its own.
TEST(NetworkDriverTest, IoThreadsRunAtTheirNiceValueAndLeaveTheCallersAlone) {
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (own >= 19) GTEST_SKIP() << "this thread already runs at the lowest priority";
    const int nice = std::min(own + 3, 19);
    const std::vector<int> start = ThreadNiceValues();
    const auto before = std::count(start.begin(), start.end(), nice);
    NetworkSettings settings;
    settings.ioThreads = true;
    settings.transportHosts = 3;
    settings.ioThreadNice = nice;
    {
        NetworkDriver server(settings);
        ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
        const std::vector<int> nices = ThreadNiceValues();
        EXPECT_EQ(std::count(nices.begin(), nices.end(), nice) - before, server.HostCount());
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own);
    }
    const std::vector<int> after = ThreadNiceValues();
    EXPECT_EQ(std::count(after.begin(), after.end(), nice), before);
}
#endif

// With I/O threads, what arrives while the caller simulates (between its Flush and Poll) is
// handed out by the next Poll; reliable messages keep their order through a receive queue far
// smaller than the traffic, and the replies the caller queues go out with its next Flush.
TEST(NetworkDriverTest, IoThreadsHandOutWhatArrivedMeanwhileInOrderAndSendWhatWasQueued) {
    NetworkSettings settings;
    settings.ioThreads = true;
    settings.transportHosts = 2;
    settings.receiveQueueCapacity = 4;
    NetworkDriver server(settings);
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    NetworkDriver client{NetworkSettings{}};
    const NetworkLinkId link = client.Connect(server.LocalEndpoint());
    std::vector<uint32_t> got;
    int echoes = 0;
    bool connected = false;
    const auto pumpClient = [&] {
        client.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) connected = true;
            if (e.type == TransportEvent::Type::Data) ++echoes;
        });
        client.Flush();
    };
    uint32_t next = 0;
    for (int frame = 0; frame < 400 && (got.size() < 300 || echoes < 300); ++frame) {
        server.Poll([&](const TransportEvent& e) {
            if (e.type != TransportEvent::Type::Data) return;
            uint32_t value = 0;
            std::memcpy(&value, e.data.data(), sizeof(value));
            got.push_back(value);
            server.Send(e.link, NetworkChannel::Unsequenced, e.data);
        });
        server.Flush();
        // The server "simulates" while the client sends.
        pumpClient();
        for (int k = 0; connected && k < 3 && next < 300; ++k, ++next)
            client.Send(link, NetworkChannel::ReliableOrdered, {reinterpret_cast<const uint8_t*>(&next), sizeof(next)});
        client.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(got.size(), 300u);
    for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i);
    EXPECT_EQ(echoes, 300);
    EXPECT_GT(server.TotalReceivedBytes(), 300u * sizeof(uint32_t));
}

// The owner takes a host back at once from a thread that sleeps between drains, and drains the
// socket itself; a thread that is busy ends its turn. Asked at every point of a turn (its flush,
// its drains, its sleeps), every message is handed out once and in order, and every reply goes.
TEST(NetworkDriverTest, HostsTakenBackAtAnyPointOfATurnLoseNothing) {
    NetworkSettings settings;
    settings.ioThreads = true;
    settings.transportHosts = 2;
    NetworkDriver server(settings);
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    constexpr int kClients = 4;
    static constexpr uint32_t kMessages = 400;
    std::vector<std::unique_ptr<NetworkDriver>> clients;
    std::vector<NetworkLinkId> links;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<NetworkDriver>(NetworkSettings{}));
        links.push_back(clients.back()->Connect(server.LocalEndpoint()));
    }
    std::vector<bool> connected(kClients, false);
    std::vector<int> echoes(kClients, 0);
    std::vector<uint32_t> next(kClients, 0);
    std::unordered_map<NetworkLinkId, std::vector<uint32_t>> got;
    const NetworkIoCounters before = server.IoCounters();
    // Frame lengths that end the turns in their flush, in a drain, and in either sleep.
    const int pauses[] = {0, 50, 300, 900, 2500, 7000};
    const auto done = [&] {
        size_t received = 0;
        for (const auto& [link, values] : got) received += values.size();
        return received == kClients * kMessages && std::all_of(echoes.begin(), echoes.end(), [](int n) { return n == int(kMessages); });
    };
    for (int frame = 0; frame < 3000 && !done(); ++frame) {
        server.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) server.MarkAdmitted(e.link);
            if (e.type != TransportEvent::Type::Data) return;
            uint32_t value = 0;
            std::memcpy(&value, e.data.data(), sizeof(value));
            got[e.link].push_back(value);
            server.Send(e.link, NetworkChannel::ReliableOrdered, e.data);
        });
        server.Flush();
        for (int i = 0; i < kClients; ++i) {
            NetworkDriver& client = *clients[size_t(i)];
            client.Poll([&](const TransportEvent& e) {
                if (e.type == TransportEvent::Type::Connected) connected[size_t(i)] = true;
                if (e.type == TransportEvent::Type::Data) ++echoes[size_t(i)];
            });
            for (int k = 0; connected[size_t(i)] && k < 2 && next[size_t(i)] < kMessages; ++k, ++next[size_t(i)])
                client.Send(links[size_t(i)], NetworkChannel::ReliableOrdered,
                            {reinterpret_cast<const uint8_t*>(&next[size_t(i)]), sizeof(uint32_t)});
            client.Flush();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pauses[frame % std::size(pauses)]));
    }
    ASSERT_EQ(got.size(), size_t(kClients));
    for (const auto& [link, values] : got) {
        ASSERT_EQ(values.size(), kMessages);
        for (uint32_t v = 0; v < kMessages; ++v) ASSERT_EQ(values[v], v) << "link " << link;
    }
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(echoes[size_t(i)], int(kMessages)) << "client " << i;
    // Hosts were taken from sleeping threads, and the owner drained those itself.
    EXPECT_GT(server.IoCounters().pollGathers, before.pollGathers);
}

// Sends posted from another thread go out on the I/O threads while their turns run, with no
// call of the owner's; posted while the owner holds the hosts, they wait for its DeliverPosted
// (and the Flush after it). A link that is not open is refused, and each send says how it went.
TEST(NetworkDriverTest, PostedSendsGoOutOnTheIoThreadsOrWithTheOwnersDelivery) {
    NetworkSettings settings;
    settings.ioThreads = true;
    settings.transportHosts = 2;
    NetworkDriver server(settings);
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    ASSERT_TRUE(server.CanPost());
    constexpr int kClients = 4;
    std::vector<std::unique_ptr<NetworkDriver>> clients;
    std::vector<int> received(kClients, 0);
    std::vector<NetworkLinkId> links;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<NetworkDriver>(NetworkSettings{}));
        clients.back()->Connect(server.LocalEndpoint());
    }
    const auto pumpClients = [&] {
        for (int i = 0; i < kClients; ++i) {
            clients[size_t(i)]->Poll([&](const TransportEvent& e) {
                if (e.type == TransportEvent::Type::Data && e.data.size() == 1) ++received[size_t(i)];
            });
            clients[size_t(i)]->Flush();
        }
    };
    for (int frame = 0; frame < 1000 && links.size() < kClients; ++frame) {
        server.Poll([&](const TransportEvent& e) {
            if (e.type != TransportEvent::Type::Connected) return;
            server.MarkAdmitted(e.link);
            links.push_back(e.link);
        });
        server.Flush();
        pumpClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(links.size(), size_t(kClients));
    // One datagram for each link (each client holds one), and one for a link the server never had.
    std::vector<uint8_t> payload(kClients);
    std::vector<NetworkDriver::UnsequencedSend> sends(kClients + 1);
    const auto post = [&] {
        std::thread([&] { server.PostUnsequenced(sends); }).join();
    };
    const auto waitForAll = [&](int count) {
        for (int frame = 0; frame < 2000; ++frame) {
            pumpClients();
            if (std::all_of(received.begin(), received.end(), [&](int n) { return n >= count; })) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    for (int k = 0; k < kClients; ++k) {
        payload[size_t(k)] = uint8_t(k);
        sends[size_t(k)] = {links[size_t(k)], std::span<const uint8_t>(&payload[size_t(k)], 1)};
    }
    // Not a link of this server.
    sends[kClients] = {links[0] + (uint64_t{7} << 32), std::span<const uint8_t>(&payload[0], 1)};

    // The owner has flushed: the turns run and take what is posted, the owner does nothing more.
    post();
    ASSERT_TRUE(waitForAll(1)) << "posted sends did not go out on the I/O threads";
    server.DeliverPosted();
    for (int k = 0; k < kClients; ++k) EXPECT_TRUE(sends[size_t(k)].sent) << "link " << k;
    EXPECT_FALSE(sends[kClients].sent);

    // The owner holds the hosts (its Poll stopped the turns): nothing goes until it delivers.
    server.Poll([](const TransportEvent&) {});
    post();
    for (int frame = 0; frame < 50; ++frame) {
        pumpClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](int n) { return n == 1; }));
    server.DeliverPosted();
    server.Flush();
    ASSERT_TRUE(waitForAll(2)) << "delivered sends did not go out with the flush";
    for (int k = 0; k < kClients; ++k) EXPECT_TRUE(sends[size_t(k)].sent) << "link " << k;
    EXPECT_FALSE(sends[kClients].sent);
}

// A server behind its rate polls as soon as it has flushed, so its sockets are read while it
// simulates or hardly at all. After Resume, what a client sends through a long frame is read as it
// comes, every socket is read in every frame, and all of it is handed out by the next Poll.
TEST(NetworkDriverTest, IoThreadsReadAndAcknowledgeWhileTheCallerSimulates) {
    NetworkSettings settings;
    settings.ioThreads = true;
    settings.transportHosts = 2;
    NetworkDriver server(settings);
    ASSERT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    NetworkDriver client{NetworkSettings{}};
    const NetworkLinkId link = client.Connect(server.LocalEndpoint());
    bool connected = false;
    size_t received = 0;
    const auto poll = [&] {
        server.Poll([&](const TransportEvent& e) {
            if (e.type == TransportEvent::Type::Connected) server.MarkAdmitted(e.link);
            if (e.type == TransportEvent::Type::Data) ++received;
        });
    };
    const auto pumpClient = [&] {
        client.Poll([&](const TransportEvent& e) { connected |= e.type == TransportEvent::Type::Connected; });
        client.Flush();
    };
    for (int i = 0; i < 1000 && !connected; ++i) {
        poll();
        server.Flush();
        pumpClient();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(connected);
    const NetworkIoCounters before = server.IoCounters();
    size_t sent = 0;
    constexpr int kFrames = 8;
    for (int frame = 0; frame < kFrames; ++frame) {
        poll();
        server.Resume();
        // The simulation: 150 ms in which the client goes on sending reliable messages.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < until) {
            ASSERT_TRUE(client.Send(link, NetworkChannel::ReliableOrdered, Bytes("move")));
            ++sent;
            pumpClient();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        server.Flush();
    }
    for (int i = 0; i < 200 && received < sent; ++i) {
        poll();
        server.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(received, sent);
    const NetworkIoCounters after = server.IoCounters();
    EXPECT_EQ(after.unreadHostPolls, before.unreadHostPolls);
    // Read many times a frame, not once at its end.
    EXPECT_GT(after.threadGathers - before.threadGathers, uint64_t{kFrames} * 2 * 10);
    EXPECT_LT(after.longestReadGapMs, 100u);
}

}  // namespace bm
