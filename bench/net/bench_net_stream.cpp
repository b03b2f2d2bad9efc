// The server's network stream over real loopback links: one receive step taking a command packet
// and a snapshot acknowledgement from every connection, and one send step with the clock message
// to every connection and the flush of the wire. Reported per packet and per connection.
#include "engine/ecs/World.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkStream.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::NetworkStream;

bm::NetworkSettings ServerSettings(int connections) {
    bm::NetworkSettings s;
    s.maxConnections = connections + 8;
    s.receiveQueueCapacity = 4 * connections + 64;
    s.sendQueueCapacity = 1000;
    s.maxPeersPerAddress = connections + 8;
    s.maxHalfOpenPerAddress = connections + 8;
    s.maxConnectAttemptsPerAddressPerSecond = connections + 8;
    s.maxHalfOpenDivisor = 1;
    // As the dedicated server runs: the sockets are read between Flush and Poll on the transport's
    // own threads, so the receive step measures the handling of what arrived.
    s.ioThreads = true;
    return s;
}

// A server stream and its clients, connected before the measuring starts.
struct Rig {
    explicit Rig(int connections)
        : serverWorld("BenchServer", bm::WorldFlags::Game | bm::WorldFlags::Server),
          server(serverWorld, true, ServerSettings(connections)) {
        server.Listen(bm::Endpoint::LoopbackIpv4(0));
        const bm::Endpoint at = bm::Endpoint::LoopbackIpv4(server.Driver().LocalEndpoint().Port());
        bm::NetworkSettings clientSettings;
        clientSettings.maxConnections = 1;
        for (int i = 0; i < connections; ++i) {
            worlds.push_back(std::make_unique<bm::World>("BenchClient" + std::to_string(i),
                                                          bm::WorldFlags::Game | bm::WorldFlags::Client));
            clients.push_back(std::make_unique<NetworkStream>(*worlds.back(), false, clientSettings));
            clients.back()->Connect(at);
        }
        for (int round = 0; round < 2000 && !AllConnected(connections); ++round) {
            server.ReceiveUpdate();
            server.SendUpdate(bm::NetworkTick());
            for (auto& c : clients) {
                c->ReceiveUpdate();
                c->SendUpdate(bm::NetworkTick());
            }
        }
    }
    bool AllConnected(int connections) {
        int connected = 0;
        server.ForEachConnected([&](NetworkStream::Connection&) { ++connected; });
        for (auto& c : clients)
            if (c->ClientConnection() == nullptr) return false;
        return connected == connections;
    }
    // Each client sends what a playing client sends every tick: a command packet (the game's size)
    // and a snapshot acknowledgement.
    void ClientsSend() {
        std::array<uint8_t, 64> command{};
        command[0] = static_cast<uint8_t>(bm::NetworkMessageType::Commands);
        std::array<uint8_t, 13> ack{};
        ack[0] = static_cast<uint8_t>(bm::NetworkMessageType::SnapshotAck);
        for (auto& c : clients) {
            NetworkStream::Connection* link = c->ClientConnection();
            if (link == nullptr) continue;
            c->SendUnreliable(*link, command);
            c->SendUnreliable(*link, ack);
            c->Driver().Flush();
        }
    }
    void ServerTakes() {
        server.ForEachConnected([](NetworkStream::Connection& c) {
            c.commandPackets.clear();
            c.snapshotAckPackets.clear();
        });
    }

    bm::World serverWorld;
    NetworkStream server;
    std::vector<std::unique_ptr<bm::World>> worlds;
    std::vector<std::unique_ptr<NetworkStream>> clients;
};

void BM_StreamReceivePerPacket(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    Rig rig(connections);
    if (!rig.AllConnected(connections)) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    uint64_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.ServerTakes();
        rig.ClientsSend();
        // The transport's threads read while the server simulates.
        rig.server.Driver().Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
        rig.server.ReceiveUpdate();
        state.PauseTiming();
        rig.server.ForEachConnected(
            [&](NetworkStream::Connection& c) { packets += c.commandPackets.size() + c.snapshotAckPackets.size(); });
        state.ResumeTiming();
    }
    state.counters["packets_per_update"] =
        static_cast<double>(packets) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["time_per_packet"] = benchmark::Counter(static_cast<double>(packets),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamReceivePerPacket)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StreamSendPerConnection(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    Rig rig(connections);
    if (!rig.AllConnected(connections)) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    uint32_t tick = 100;
    for (auto _ : state) {
        rig.server.SetNetworkTickDue(true);
        rig.server.SendUpdate(bm::NetworkTick(tick++));
        state.PauseTiming();
        // The clients read what came so that their sockets never fill.
        for (auto& c : rig.clients) c->ReceiveUpdate();
        state.ResumeTiming();
    }
    state.counters["time_per_connection"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * connections,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamSendPerConnection)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
