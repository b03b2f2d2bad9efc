// What a hostile or broken peer can send a server over loopback: ticks from anywhere in the tick
// space, floods of RPCs and reliable bursts, and what the server must keep doing meanwhile.
#include "engine/net/tests/LoopbackFixture.h"

#include "engine/core/Log.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/RpcFrame.h"
#include "engine/core/LogCapture.h"

#include <enet/enet.h>

#include <array>
#include <cstring>

namespace bm::testing_net {
namespace {

// Sends raw bytes from a client world to its server, past every check of the client's own code.
void SendRaw(World& client, NetworkChannel channel, std::span<const uint8_t> bytes) {
    NetworkStream& stream = *client.GetSingleton<NetworkStreamDriver>().Stream;
    NetworkStream::Connection* c = stream.ClientConnection();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(stream.Driver().Send(c->link, channel, bytes));
    stream.Driver().Flush();
}

std::vector<uint8_t> CommandPacket(NetworkTick newest) {
    std::array<uint8_t, 256> buffer{};
    DataStreamWriter writer(buffer);
    const TickedCommand<TestInput> command{newest, TestInput{}};
    EXPECT_TRUE((WriteCommandStream<TestInput, TestInputCodec>(writer, NetworkTick(1), 0,
                                                                std::span<const TickedCommand<TestInput>>(&command, 1))));
    return {writer.AsSpan().begin(), writer.AsSpan().end()};
}

TEST_F(LoopbackTest, CommandTicksFromAnywhereInTheTickSpaceGiveAClampedAge) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));
    ASSERT_TRUE(RunUntil([&] { return server->GetSingleton<NetworkTime>().ServerTick.IsValid(); }));

    struct Case {
        int64_t offset;  // from the server's tick
        int16_t age;
    };
    // The newest command tick only ever moves forward, so the cases run from behind to ahead.
    for (const Case& c : {Case{-(int64_t{1} << 29), -32768}, Case{-3, -768}, Case{5, 1280}, Case{(int64_t{1} << 29), 32767},
                          Case{(int64_t{1} << 30) - 1000, 32767}}) {
        const NetworkTick now = server->GetSingleton<NetworkTime>().ServerTick;
        const NetworkTick newest(static_cast<uint32_t>(static_cast<int64_t>(now.TickIndexForValidTick()) + c.offset));
        // The age is taken against the tick of the frame that reads the packet: wait for it.
        SendRaw(client, NetworkChannel::Unsequenced, CommandPacket(newest));
        int16_t age = 0;
        ASSERT_TRUE(RunUntil([&] {
            bool got = false;
            StreamOf(*server).ForEachConnected([&](NetworkStream::Connection& s) {
                if (s.newestCommandTick == newest) {
                    got = true;
                    age = s.commandAge;
                }
            });
            return got;
        })) << c.offset;
        if (c.age == 32767 || c.age == -32768) {
            EXPECT_EQ(age, c.age) << c.offset;
        } else {
            // A frame or two passes between sending and reading: the age is within a few ticks.
            EXPECT_NEAR(age, c.age, 256 * 4) << c.offset;
        }
    }
}

TEST_F(LoopbackTest, MalformedTrafficCountedInsideAQueryStillClosesTheConnection) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));
    LogCapture log;
    // A system that reads packets while it walks its query, as the command and ack readers may.
    int iterated = 0;
    server->Query<const NetworkStreamConnection>().ForEach([&](Entity connection, const NetworkStreamConnection&) {
        ++iterated;
        NetworkStream::Connection* c = StreamOf(*server).Find(connection);
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < 20; ++i) StreamOf(*server).OnMalformed(*c, "test");
    });
    ASSERT_EQ(iterated, 1);
    EXPECT_EQ(log.Count("during a query iteration"), 0u);
    EXPECT_TRUE(RunUntil([&] { return ConnectedCount(*server) == 0; }));
    EXPECT_TRUE(RunUntil([&] { return ConnectedCount(client) == 0; }));
}

template <typename T>
int Count(World& w) {
    return w.Query<const T, const ReceiveRpcCommandRequest>().CalculateEntityCount();
}

TEST_F(LoopbackTest, ABurstOfRpcsLargerThanOnePacketArrivesWhole) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));
    // 200 KB in one update: more than the largest packet either end accepts.
    for (int i = 0; i < 200; ++i) {
        const Entity e = server->CreateEntity();
        server->AddComponent(e, TestBlobRpc{1000});
        server->AddComponent(e, SendRpcCommandRequest{ConnectionOf(*server)});
    }
    int received = 0, wrong = 0;
    // Each RPC lives for the update it arrived in: count them frame by frame.
    for (int i = 0; i < 400 && received < 200; ++i) {
        Frame();
        for (const Entity e : client.Query<const TestBlobRpc, const ReceiveRpcCommandRequest>().ToEntityArray()) {
            ++received;
            wrong += client.GetComponent<TestBlobRpc>(e).Size != 1000;
        }
    }
    EXPECT_EQ(received, 200);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(client.GetComponent<NetworkSnapshotAck>(ConnectionOf(client)).MalformedMessages, 0u);
}

TEST_F(LoopbackTest, AnRpcNoSystemTakesIsGoneAfterOneUpdate) {
    StartServer();
    World& client = AddClient();
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));
    for (int i = 0; i < 3; ++i) {
        const Entity e = client.CreateEntity();
        client.AddComponent(e, TestRpc{i});
        client.AddComponent(e, SendRpcCommandRequest{});
    }
    ASSERT_TRUE(RunUntil([&] { return Count<TestRpc>(*server) == 3; }));
    Frame();
    EXPECT_EQ(Count<TestRpc>(*server), 0);
    EXPECT_EQ(server->Query<const ReceiveRpcCommandRequest>().CalculateEntityCount(), 0);
}

std::vector<uint8_t> RpcPacket(World& w, int frames) {
    const int index = w.GetSingleton<NetworkStreamDriver>().Stream->Rpcs().IndexOf<TestRpc>();
    std::vector<uint8_t> packet;
    const std::array<uint8_t, 4> payload{1, 0, 0, 0};
    for (int i = 0; i < frames; ++i) RpcFrame::Append(packet, static_cast<uint16_t>(index), payload);
    return packet;
}

TEST_F(LoopbackTest, AClientFloodingRpcsIsClosed) {
    struct Case {
        const char* what;
        int perUpdate;
        int updates;
    };
    for (const Case& flood : {Case{"in one update", 200, 1}, Case{"over one second", 50, 10}}) {
        SCOPED_TRACE(flood.what);
        StartServer();
        World& client = AddClient();
        ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(client) == 1 && ConnectedCount(*server) == 1; }));
        LogCapture log;
        for (int u = 0; u < flood.updates && ConnectedCount(*server) == 1; ++u) {
            SendRaw(client, NetworkChannel::ReliableOrdered, RpcPacket(client, flood.perUpdate));
            // Let exactly that packet land before the next.
            ASSERT_TRUE(RunUntil([&] { return Count<TestRpc>(*server) > 0 || ConnectedCount(*server) == 0; }));
        }
        EXPECT_TRUE(RunUntil([&] { return ConnectedCount(*server) == 0 && ConnectedCount(client) == 0; }));
        EXPECT_TRUE(log.Contains("RPCs in one update or"));
        bootstrap.DisposeAllWorlds();
        clients.clear();
    }
}

// Server worlds get the settings given; clients the defaults.
struct FixedDriverConstructor : INetworkDriverConstructor {
    NetworkSettings server;
    explicit FixedDriverConstructor(NetworkSettings s) : server(s) {}
    void CreateClientDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(DefaultClientNetworkSettings()); }
    void CreateServerDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(server); }
};

// Connection requests from 127.0.0.2 that never answer the server's reply: every one of them
// would hold a peer slot until the transport gave up on it.
struct ConnectFlood {
    ENetHost* host = nullptr;
    ENetAddress target{};
    int sent = 0;

    explicit ConnectFlood(uint16_t port) {
        ENetAddress bind{};
        const std::array<uint8_t, 4> from = {127, 0, 0, 2};
        std::memcpy(&bind.host, from.data(), 4);
        host = enet_host_create(&bind, 4000, NetworkProtocol::ChannelCount, 0, 0);
        const std::array<uint8_t, 4> to = {127, 0, 0, 1};
        std::memcpy(&target.host, to.data(), 4);
        target.port = port;
    }
    ~ConnectFlood() {
        if (host) enet_host_destroy(host);
    }
    void Send(int count) {
        for (int i = 0; i < count; ++i)
            if (enet_host_connect(host, &target, NetworkProtocol::ChannelCount, 0) != nullptr) ++sent;
        enet_host_flush(host);
    }
};

TEST_F(LoopbackTest, AConnectFloodFromOneAddressDoesNotKeepARealClientOut) {
    NetworkSettings settings = DefaultServerNetworkSettings(32);
    bootstrap.SetDriverConstructor(std::make_unique<FixedDriverConstructor>(settings));
    StartServer();
    ConnectFlood flood(port);
    ASSERT_NE(flood.host, nullptr);
    // About six hundred requests a second, before and all the while the player connects.
    for (int i = 0; i < 60; ++i) {
        flood.Send(10);
        Frame();
    }
    EXPECT_LE(StreamOf(*server).Driver().HalfOpenCount(), settings.maxHalfOpenPerAddress);
    World& client = AddClient();
    bool in = false;
    for (int i = 0; i < 600 && !in; ++i) {
        flood.Send(10);
        Frame();
        in = NetworkIdOf(client) > 0;
    }
    EXPECT_TRUE(in) << "after " << flood.sent << " flood requests";
    EXPECT_EQ(ConnectedCount(*server), 1);
    EXPECT_LE(StreamOf(*server).Driver().HalfOpenCount(), settings.maxHalfOpenPerAddress + 1);
}

}  // namespace
}  // namespace bm::testing_net
