// The server's receive step queues command and acknowledgement packets on the transport hosts'
// jobs: on one worker and on eight it leaves the same world and the same queues, each connection's
// packets in the order they came, whatever else arrived around them.
#include "engine/ecs/Jobs.h"
#include "engine/ecs/World.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace bm {
namespace {

// Enough traffic that the receive step hands it to jobs.
constexpr int kClients = 64;
constexpr int kRounds = 6;
constexpr int kOverflowing = 5, kLeaving = 9, kHostile = 13;

NetworkSettings ServerSettings(bool ioThreads) {
    NetworkSettings s;
    s.ioThreads = ioThreads;
    s.transportHosts = 4;
    s.maxConnections = kClients + 8;
    s.receiveQueueCapacity = 4096;
    s.maxPeersPerAddress = kClients + 8;
    s.maxHalfOpenPerAddress = kClients + 8;
    s.maxConnectAttemptsPerAddressPerSecond = kClients + 8;
    s.maxHalfOpenDivisor = 1;
    return s;
}

std::vector<uint8_t> Packet(NetworkMessageType type, int client, int round, int index) {
    return {static_cast<uint8_t>(type), static_cast<uint8_t>(client), static_cast<uint8_t>(round),
            static_cast<uint8_t>(index), static_cast<uint8_t>(client * 7 + index)};
}

// What the server holds of one client after a round: its state, counts and queued packets.
struct Seen {
    int state = 0;
    uint32_t malformed = 0;
    std::vector<std::vector<uint8_t>> commands;
    std::vector<std::vector<uint8_t>> acks;
    bool operator==(const Seen&) const = default;
};

struct Outcome {
    std::vector<std::vector<Seen>> rounds;  // by round, then by client
    std::vector<size_t> entityCounts;
    // What each client sent that the server should hold at the end of each round, in order.
    std::vector<std::vector<std::vector<std::vector<uint8_t>>>> expectedCommands;
};

// Clients connect one by one (so their network ids follow their index), then each round every
// client sends a burst of commands and acknowledgements, some lost and the rest shuffled as a
// network would, mixed with packets the server must refuse; one sends too many commands for its
// queue, one closes its link, and one is closed for its malformed traffic.
Outcome Scenario(int workers, bool ioThreads) {
    Jobs::SetWorkerCount(workers);
    Outcome run;
    World serverWorld("ServerWorld", WorldFlags::Game | WorldFlags::Server);
    NetworkStream server(serverWorld, true, ServerSettings(ioThreads));
    EXPECT_TRUE(server.Listen(Endpoint::LoopbackIpv4(0)));
    const Endpoint at = Endpoint::LoopbackIpv4(server.Driver().LocalEndpoint().Port());
    std::vector<std::unique_ptr<World>> worlds;
    std::vector<std::unique_ptr<NetworkStream>> clients;
    NetworkSettings clientSettings;
    clientSettings.maxConnections = 1;
    const auto connected = [&] {
        int count = 0;
        server.ForEachConnected([&](NetworkStream::Connection&) { ++count; });
        return count;
    };
    for (int i = 0; i < kClients; ++i) {
        worlds.push_back(std::make_unique<World>("Client" + std::to_string(i), WorldFlags::Game | WorldFlags::Client));
        clients.push_back(std::make_unique<NetworkStream>(*worlds.back(), false, clientSettings));
        clients.back()->Connect(at);
        for (int step = 0; step < 2000 && (connected() < i + 1 || clients.back()->ClientConnection() == nullptr); ++step) {
            server.ReceiveUpdate();
            server.SendUpdate(NetworkTick());
            for (auto& c : clients) {
                c->ReceiveUpdate();
                c->SendUpdate(NetworkTick());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(connected(), i + 1);
    }

    std::vector<std::vector<std::vector<uint8_t>>> held(kClients);
    // The hostile client sends nothing reliable, so its malformed count follows its burst's order:
    // once past the limit it is closed, and what it sent after that is not taken.
    uint32_t hostileMalformed = 0;
    const auto limit = static_cast<uint32_t>(NetworkSettings{}.malformedMessageLimit);
    for (int round = 0; round < kRounds; ++round) {
        size_t sentThisRound = 0;
        std::mt19937 random(static_cast<uint32_t>(round * 101 + 7));
        for (int i = 0; i < kClients; ++i) {
            NetworkStream& client = *clients[static_cast<size_t>(i)];
            NetworkStream::Connection* link = client.ClientConnection();
            if (link == nullptr) continue;
            if (i == kLeaving && round == 3) {
                client.Driver().Disconnect(link->link, NetworkStreamDisconnectReason::ConnectionClose);
                client.Driver().Flush();
                continue;
            }
            std::vector<std::vector<uint8_t>> burst;
            const int commands = i == kOverflowing ? 20 : 5 + static_cast<int>(random() % 9);
            for (int k = 0; k < commands; ++k) burst.push_back(Packet(NetworkMessageType::Commands, i, round, k));
            for (int k = 0; k < 2; ++k) burst.push_back(Packet(NetworkMessageType::SnapshotAck, i, round, 100 + k));
            // A server never takes these from a client: counted as malformed on this thread.
            if (i % 4 == 1 || i == kHostile)
                for (int k = 0; k < (i == kHostile ? 5 : 1); ++k) burst.push_back(Packet(NetworkMessageType::Snapshot, i, round, 200 + k));
            // Lost on the way, in any order.
            std::erase_if(burst, [&](const std::vector<uint8_t>&) { return random() % 8 == 0; });
            std::shuffle(burst.begin(), burst.end(), random);
            for (size_t k = 0; k < burst.size(); ++k) {
                client.SendUnreliable(*link, burst[k]);
                // A reliable message among them: bad RPC framing, counted on this thread too.
                if (i % 3 == 0 && k == burst.size() / 2) {
                    const std::vector<uint8_t> rpc{static_cast<uint8_t>(NetworkMessageType::Rpc), 0xff};
                    client.Driver().Send(link->link, NetworkChannel::ReliableOrdered, rpc);
                }
            }
            client.Driver().Flush();
            sentThisRound += burst.size();
            for (const auto& p : burst) {
                if (i == kHostile && p[0] == static_cast<uint8_t>(NetworkMessageType::Snapshot)) ++hostileMalformed;
                if (i == kHostile && hostileMalformed > limit) break;
                if (p[0] == static_cast<uint8_t>(NetworkMessageType::Commands)) held[static_cast<size_t>(i)].push_back(p);
            }
        }
        EXPECT_GE(sentThisRound, 540u);
        // Loopback hands each datagram to the server's socket within the send.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.ReceiveUpdate();

        std::vector<Seen> seen(kClients);
        for (const auto& c : server.Connections()) {
            if (c->networkId < 1 || c->networkId > kClients) continue;
            Seen& s = seen[static_cast<size_t>(c->networkId - 1)];
            s.state = static_cast<int>(c->state);
            s.malformed = c->malformed;
            for (const auto p : c->commandPackets) s.commands.emplace_back(p.begin(), p.end());
            for (const auto p : c->snapshotAckPackets) s.acks.emplace_back(p.begin(), p.end());
            c->commandPackets.clear();
            c->snapshotAckPackets.clear();
        }
        run.rounds.push_back(seen);
        run.entityCounts.push_back(static_cast<size_t>(serverWorld.EntityCount()));
        // The queue keeps the newest of what arrived this round.
        for (auto& h : held) {
            if (h.size() > NetworkStream::MaxPendingPacketsPerConnection)
                h.erase(h.begin(), h.end() - static_cast<std::ptrdiff_t>(NetworkStream::MaxPendingPacketsPerConnection));
        }
        run.expectedCommands.push_back(held);
        for (auto& h : held) h.clear();
        server.SendUpdate(NetworkTick());
        for (auto& c : clients) c->ReceiveUpdate();
    }
    return run;
}

// With the transport's I/O threads (which read while the server simulates) as without them.
TEST(NetworkStreamParallelTest, QueuedPacketsAndTheWorldAreTheSameOnOneWorkerAndOnEightInArrivalOrder) {
  for (const bool ioThreads : {false, true}) {
    SCOPED_TRACE(ioThreads ? "I/O threads" : "serviced by the caller");
    const Outcome one = Scenario(1, ioThreads);
    const Outcome eight = Scenario(8, ioThreads);
    Jobs::SetWorkerCount(0);
    ASSERT_EQ(one.rounds.size(), static_cast<size_t>(kRounds));
    ASSERT_EQ(eight.rounds.size(), static_cast<size_t>(kRounds));
    if (!ioThreads) {
        EXPECT_EQ(one.entityCounts, eight.entityCounts);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kClients; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", client " + std::to_string(i));
            const Seen& a = one.rounds[static_cast<size_t>(round)][static_cast<size_t>(i)];
            const Seen& b = eight.rounds[static_cast<size_t>(round)][static_cast<size_t>(i)];
            // Each queued packet is its own client's, however the reads fell.
            for (const Seen* seen : {&a, &b}) {
                for (const auto& p : seen->commands) EXPECT_EQ(p[1], static_cast<uint8_t>(i));
                for (const auto& p : seen->acks) EXPECT_EQ(p[1], static_cast<uint8_t>(i));
            }
            // With I/O threads on a busy machine part of a round can be handed out with the next
            // receive, so only the caller-serviced runs must match round by round.
            if (!ioThreads) {
                EXPECT_TRUE(a == b);
            }
            // Arrival order is send order over loopback: each queue holds what its client sent,
            // after loss and shuffling, less what overflowed (and for the hostile client, less
            // what came after it was closed).
            if (a.state == static_cast<int>(ConnectionState::State::Connected) || (i == kHostile && a.state != 0)) {
                EXPECT_EQ(a.commands, one.expectedCommands[static_cast<size_t>(round)][static_cast<size_t>(i)]);
            }
        }
    }
    const auto& last = one.rounds.back();
    // Not a vacuous run: the overflowing client's queue is full, the hostile one is closed, the
    // leaving one gone, and malformed traffic was counted for others.
    EXPECT_EQ(one.rounds[0][kOverflowing].commands.size(), NetworkStream::MaxPendingPacketsPerConnection);
    EXPECT_EQ(one.rounds[1][kHostile].state, static_cast<int>(ConnectionState::State::Disconnected));
    EXPECT_EQ(last[kHostile].state, 0);
    EXPECT_EQ(last[kLeaving].state, 0);
    EXPECT_GT(last[3].malformed + last[1].malformed, 0u);
    EXPECT_EQ(last[2].state, static_cast<int>(ConnectionState::State::Connected));
    EXPECT_FALSE(last[2].acks.empty());
  }
}

}  // namespace
}  // namespace bm
