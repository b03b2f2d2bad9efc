// A server world and client worlds connected over loopback in one process, stepped with a fixed
// time step; plus a test RPC and the test input's systems.
#pragma once

#include "engine/ecs/Ecs.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/CommandSendSystem.h"
#include "engine/net/CommandReceiveSystem.h"
#include "engine/net/CommandCompareSystem.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/NetSystems.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/RpcCommandRequestSystem.h"
#include "engine/net/tests/TestInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace bm::testing_net {

// Connects a server world and client worlds over real loopback sockets in one process and steps
// them together, so a test can watch handshakes, RPCs and commands run end to end. The server has
// to start first: it listens on a port the system picks, and clients connect to the port stored
// from that. Each frame steps every world that isn't skipped, then sleeps briefly, and tests poll
// a condition within a frame limit because a handshake has no fixed length in frames. One shared
// registry holds the systems, including those for the test RPCs and the test input.
BM_STRUCT(TestInput, BM_FIELD(move), BM_FIELD(jump), BM_FIELD(crouch), BM_FIELD(index));

struct TestRpc {
    int32_t Value = 0;
};
BM_COMPONENT(TestRpc, BM_FIELD(Value));

struct TestRpcSerializer {
    static void Serialize(DataStreamWriter& w, const RpcSerializerState&, const TestRpc& rpc) { w.WriteInt(rpc.Value); }
    static void Deserialize(DataStreamReader& r, const RpcDeserializerState&, TestRpc& rpc) { rpc.Value = r.ReadInt(); }
};

// An RPC of Size payload bytes after its size, each byte its index's low byte: a reader that gets
// any byte wrong reads Size as -1.
struct TestBlobRpc {
    int32_t Size = 0;
};
BM_COMPONENT(TestBlobRpc, BM_FIELD(Size));

struct TestBlobRpcSerializer {
    static void Serialize(DataStreamWriter& w, const RpcSerializerState&, const TestBlobRpc& rpc) {
        w.WriteInt(rpc.Size);
        // The cast wraps, so index 256 writes 0 again and sizes above 255 repeat the pattern.
        for (int32_t i = 0; i < rpc.Size; ++i) w.WriteByte(static_cast<uint8_t>(i));
    }
    static void Deserialize(DataStreamReader& r, const RpcDeserializerState&, TestBlobRpc& rpc) {
        rpc.Size = r.ReadInt();
        // The bound is the Size being checked, so a wrong byte ends the loop by itself: with Size
        // 3 and byte 1 wrong, Size becomes -1 and index 2 is no longer below it. A failed read
        // ends it too, so a large claimed size can't keep looping past the end of the data.
        for (int32_t i = 0; i < rpc.Size && !r.HasFailedReads(); ++i)
            if (r.ReadByte() != static_cast<uint8_t>(i)) rpc.Size = -1;
    }
};

// Registered only by worlds that should disagree about their RPC collection.
struct OtherRpc {};
BM_COMPONENT(OtherRpc);
// Nothing is written or read: the type matters for being registered, not for what it carries.
struct OtherRpcSerializer {
    static void Serialize(DataStreamWriter&, const RpcSerializerState&, const OtherRpc&) {}
    static void Deserialize(DataStreamReader&, const RpcDeserializerState&, OtherRpc&) {}
};

using TestRpcSystem = RpcCommandRequestSystem<TestRpc, TestRpcSerializer>;
using TestBlobRpcSystem = RpcCommandRequestSystem<TestBlobRpc, TestBlobRpcSerializer>;
using TestSendSystem = CommandSendSystem<TestInput, TestInputCodec, TestInputEvents>;
using TestReceiveSystem = CommandReceiveSystem<TestInput, TestInputCodec, TestInputEvents>;
using TestCompareSystem = CommandCompareSystem<TestInput>;

// Built on first use and then kept for the whole process, since each fixture hands its bootstrap a
// pointer to it. A system added here is therefore there for every test that uses the fixture.
inline SystemRegistry& TestRegistry() {
    static SystemRegistry registry = [] {
        SystemRegistry r;
        RegisterEcsSystems(r);
        RegisterNetSystems(r);
        r.Add<TestRpcSystem>().Add<TestBlobRpcSystem>().Add<TestSendSystem>().Add<TestReceiveSystem>().Add<TestCompareSystem>();
        return r;
    }();
    return registry;
}

class LoopbackTest : public ::testing::Test {
protected:
    static constexpr float Step = 1.0f / 60.0f;

    void SetUp() override { bootstrap.SetSystemRegistry(&TestRegistry()); }
    // Frame steps whatever World::All() lists, so a world left alive here would go on running
    // inside the next test. The pointers in server and clients must not be used after this.
    void TearDown() override { bootstrap.DisposeAllWorlds(); }

    // The driver singleton has to exist already, which is why a new world is stepped once before
    // its stream is asked for.
    static NetworkStream& StreamOf(World& world) { return *world.GetSingleton<NetworkStreamDriver>().Stream; }

    World& StartServer() {
        server = &bootstrap.CreateServerWorld("ServerWorld");
        server->Step(Step);
        // Port 0 lets the system choose a free port, so test runs side by side don't collide. The
        // real number can be read only after Listen.
        EXPECT_TRUE(server->GetSingleton<NetworkStreamDriver>().Listen(Endpoint::LoopbackIpv4(0)));
        port = StreamOf(*server).Driver().LocalEndpoint().Port();
        return *server;
    }

    // Needs StartServer first, or port is still 0. It returns with the connection merely begun;
    // the handshake goes on in later frames, so wait with RunUntil before using the network id.
    World& AddClient(const char* name = "ClientWorld") {
        World& c = bootstrap.CreateClientWorld(name);
        c.Step(Step);
        c.GetSingleton<NetworkStreamDriver>().Connect(Endpoint::LoopbackIpv4(port));
        clients.push_back(&c);
        return c;
    }

    // One frame of every world; a moment of real time lets loopback datagrams land.
    void Frame(const std::vector<World*>& skip = {}) {
        for (World* w : World::All()) {
            if (std::find(skip.begin(), skip.end(), w) != skip.end()) continue;
            w->Step(Step);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    // Tests done before each frame, so a condition that already holds costs no frame, and calls it
    // once more for the result, so it should have no side effects. The default 400 frames sleep
    // for at least 0.2 seconds in all.
    template <typename F>
    bool RunUntil(F done, int frames = 400, const std::vector<World*>& skip = {}) {
        for (int i = 0; i < frames && !done(); ++i) Frame(skip);
        return done();
    }

    // Takes the first match, so on a server it names a particular client only while there is a
    // single connection.
    static Entity ConnectionOf(World& w) {
        const auto all = w.Query<const NetworkStreamConnection>().ToEntityArray();
        return all.empty() ? Entity::Null : all[0];
    }
    // Gives 0 while there is no connection or no id yet; 0 can mean that because a handshake never
    // grants it.
    static int NetworkIdOf(World& w) {
        const Entity e = ConnectionOf(w);
        return e.IsNull() || !w.HasComponent<NetworkId>(e) ? 0 : w.GetComponent<NetworkId>(e).Value;
    }
    // Asks for both components, so a connection still in its handshake isn't counted, nor is a
    // fake one that has just an id.
    static int ConnectedCount(World& w) { return w.Query<const NetworkStreamConnection, const NetworkId>().CalculateEntityCount(); }

    // This test's netcode settings and worlds; current while the test runs.
    ClientServerBootstrap bootstrap;
    World* server = nullptr;
    std::vector<World*> clients;
    uint16_t port = 0;
};

}  // namespace bm::testing_net
