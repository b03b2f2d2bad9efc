// Snapshot benchmarks: bytes per ghost per snapshot (unchanged health, one changed member, a
// moving character's replicated set, and that set at 0, 150 and 300 ms round trip), the server's
// build cost per connection and ghost, and the client's decode cost.
#include "engine/ecs/JobHandle.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/NetworkProtocol.h"

#include <benchmark/benchmark.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace {

struct Health {
    float MaxHealth = 100;
    bool PlayerDataSent = false;
    float PlayerHealTime = 5, LastUpdatedHealth = 100, LastHitTime = 0;
    float CurrentHealth = 100;
    glm::vec3 HitDirection{};
    bool IsHealing = false;
    float HealingStartTime = 0;
    bool IsRecieveDamage = false;
    float DamageStartTime = 0;
    bool IsShieldActivated = true;
    float ShieldTimer = 0;
};
BM_COMPONENT(Health, BM_FIELD(MaxHealth, bm::DontReplicate()), BM_FIELD(PlayerDataSent, bm::DontReplicate()),
             BM_FIELD(PlayerHealTime, bm::DontReplicate()), BM_FIELD(LastUpdatedHealth, bm::DontReplicate()),
             BM_FIELD(LastHitTime, bm::DontReplicate()), BM_FIELD(CurrentHealth, bm::Quantize(100)),
             BM_FIELD(HitDirection), BM_FIELD(IsHealing), BM_FIELD(HealingStartTime, bm::DontReplicate()),
             BM_FIELD(IsRecieveDamage), BM_FIELD(DamageStartTime, bm::DontReplicate()), BM_FIELD(IsShieldActivated),
             BM_FIELD(ShieldTimer, bm::DontReplicate()));

// The moving part of a character: its tracked transform and its body velocity and grounding.
struct Pose {
    glm::quat rot{1, 0, 0, 0};
    glm::vec3 pos{};
};
BM_STRUCT(Pose, BM_FIELD(rot), BM_FIELD(pos));
struct Motion {
    Pose Current;
    glm::vec3 RelativeVelocity{};
    bool IsGrounded = true;
};
BM_COMPONENT(Motion, BM_FIELD(Current), BM_FIELD(RelativeVelocity, bm::Quantize(1000)), BM_FIELD(IsGrounded));

enum class Change { None, OneMember, Moving };

struct World {
    bm::GhostComponentSerializerCollection serializers;
    bm::GhostCollection ghosts;
    std::unique_ptr<bm::GhostSnapshotServer> server;
    std::vector<Health> health;
    std::vector<Motion> motion;
    std::vector<bm::GhostReference> ids;
    uint32_t tick = 0;
    Change change;

    template <typename S>
    void Add() {
        const auto d = S::GetState(bm::GhostSerializerSystemState{});
        bm::GhostComponentSerializationStrategy s;
        s.ComponentType = d.ComponentType;
        s.Hash = d.VariantHash;
        s.DefaultSerializer = 1;
        serializers.AddSerializationStrategy(s);
        serializers.AddSerializer(d);
    }

    World(int ghostCount, int connections, Change c) : change(c) {
        Add<bm::GhostComponentSerializer<Health>>();
        Add<bm::GhostComponentSerializer<Motion>>();
        std::vector<bm::GhostTemplateComponent> components = {
            {{"Health", bm::GhostHashBytes("Health"), true, false, false}, 0}};
        if (c == Change::Moving) components.push_back({{"Motion", bm::GhostHashBytes("Motion"), true, false, false}, 0});
        ghosts.Register({"Character", components});
        ghosts.Build(serializers);
        server = std::make_unique<bm::GhostSnapshotServer>(ghosts);
        health.resize(static_cast<size_t>(ghostCount));
        motion.resize(static_cast<size_t>(ghostCount));
        for (int i = 0; i < ghostCount; ++i) ids.push_back(server->Spawn(0, 0, bm::NetworkTick(1)));
        for (int n = 1; n <= connections; ++n) server->AddConnection(n);
    }

    void Step() {
        ++tick;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (change == Change::OneMember && tick % 2 == 0) health[i].CurrentHealth -= 1.0f;
            if (change == Change::Moving) {
                motion[i].Current.pos += glm::vec3(0.1f, 0, 0.05f);
                motion[i].Current.rot = glm::normalize(glm::quat(1, 0, 0.001f * float(tick), 0));
                motion[i].RelativeVelocity = {6.0f, 0, 3.0f};
            }
            const void* components[] = {&health[i], &motion[i]};
            server->Capture(ids[i].GhostId, bm::NetworkTick(tick), {components, {}, {}}, bm::GhostSerializerState{});
        }
    }
};

// Bytes per ghost in a steady state: every snapshot acknowledged, 200 ghosts.
void BytesPerGhost(benchmark::State& state, Change change) {
    constexpr int kGhosts = 200;
    World w(kGhosts, 1, change);
    bm::GhostSnapshotClient client(w.ghosts, 1);
    double bytes = 0;
    int snapshots = 0;
    std::array<uint8_t, 16384> buffer{};
    for (int warm = 0; warm < 8; ++warm) {
        w.Step();
        bm::DataStreamWriter writer(buffer);
        w.server->BuildSnapshot(1, bm::NetworkTick(w.tick), {}, buffer.size(), writer);
        client.Receive(writer.AsSpan());
        w.server->Acknowledge(1, client.NewestSnapshotTick(), client.ReceivedMask());
    }
    for (auto _ : state) {
        w.Step();
        bm::DataStreamWriter writer(buffer);
        w.server->BuildSnapshot(1, bm::NetworkTick(w.tick), {}, buffer.size(), writer);
        client.Receive(writer.AsSpan());
        w.server->Acknowledge(1, client.NewestSnapshotTick(), client.ReceivedMask());
        bytes += static_cast<double>(writer.Length());
        ++snapshots;
    }
    state.counters["bytes_per_ghost"] = bytes / snapshots / kGhosts;
}
BENCHMARK_CAPTURE(BytesPerGhost, unchanged_health, Change::None);
BENCHMARK_CAPTURE(BytesPerGhost, one_changed_member, Change::OneMember);
BENCHMARK_CAPTURE(BytesPerGhost, moving_character, Change::Moving);

// Bytes per moving ghost when snapshots and their acknowledgements each take half a round trip
// (60 snapshots a second): baselines are older, but they are still there.
void BytesPerGhostAtRoundTrip(benchmark::State& state) {
    const int roundTripMs = static_cast<int>(state.range(0));
    const uint32_t roundTripTicks = static_cast<uint32_t>(roundTripMs * 60 / 1000);
    const uint32_t there = roundTripTicks / 2, back = roundTripTicks - there;
    constexpr int kGhosts = 200;
    World w(kGhosts, 1, Change::Moving);
    bm::GhostSnapshotClient client(w.ghosts, 1);
    struct InFlight {
        uint32_t at;
        std::vector<uint8_t> packet;
        bm::NetworkTick newest;
        uint64_t mask;
    };
    std::deque<InFlight> toClient, toServer;
    // Every ghost in every snapshot, as in BytesPerGhost, so the figures compare.
    std::array<uint8_t, 16384> buffer{};
    double bytes = 0;
    int snapshots = 0;
    const auto step = [&](bool measure) {
        w.Step();
        bm::DataStreamWriter writer(buffer);
        w.server->BuildSnapshot(1, bm::NetworkTick(w.tick), {}, buffer.size(), writer);
        toClient.push_back({w.tick + there, {writer.AsSpan().begin(), writer.AsSpan().end()}, {}, 0});
        while (!toClient.empty() && toClient.front().at <= w.tick) {
            if (client.Receive(toClient.front().packet))
                toServer.push_back({w.tick + back, {}, client.NewestSnapshotTick(), client.ReceivedMask()});
            toClient.pop_front();
        }
        while (!toServer.empty() && toServer.front().at <= w.tick) {
            w.server->Acknowledge(1, toServer.front().newest, toServer.front().mask);
            toServer.pop_front();
        }
        if (measure) {
            bytes += static_cast<double>(writer.Length());
            ++snapshots;
        }
    };
    // Until every ghost has reached the client and the acknowledgements have caught up.
    for (int warm = 0; warm < 120; ++warm) step(false);
    for (auto _ : state) step(true);
    state.counters["bytes_per_ghost"] = bytes / snapshots / kGhosts;
    state.counters["round_trip_ms"] = roundTripMs;
}
BENCHMARK(BytesPerGhostAtRoundTrip)->Arg(0)->Arg(150)->Arg(300)->Iterations(600);

// Server: one snapshot for every connection, 200 moving ghosts each.
void ServerBuild(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    constexpr int kGhosts = 200;
    World w(kGhosts, connections, Change::Moving);
    std::array<uint8_t, bm::NetworkProtocol::MaxUnreliablePayload> buffer{};
    int64_t connectionGhosts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Step();
        state.ResumeTiming();
        for (int n = 1; n <= connections; ++n) {
            bm::DataStreamWriter writer(buffer);
            w.server->BuildSnapshot(n, bm::NetworkTick(w.tick), {}, buffer.size(), writer);
            // Every client acknowledges at once: the steady state of a healthy link.
            w.server->Acknowledge(n, bm::NetworkTick(w.tick), ~0ull);
        }
        connectionGhosts += int64_t{connections} * kGhosts;
    }
    state.counters["us_per_connection_ghost"] =
        benchmark::Counter(static_cast<double>(connectionGhosts) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ServerBuild)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Server: the same builds spread over the worker pool, one connection per task, as the ghost
// send system runs them; each connection's build touches only that connection's state.
void ServerBuildParallel(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    constexpr int kGhosts = 200;
    World w(kGhosts, connections, Change::Moving);
    int64_t connectionGhosts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Step();
        state.ResumeTiming();
        bm::Jobs::ScheduleParallelFor(connections, 8, [&](int begin, int end) {
            std::array<uint8_t, bm::NetworkProtocol::MaxUnreliablePayload> buffer{};
            for (int n = begin + 1; n <= end; ++n) {
                bm::DataStreamWriter writer(buffer);
                w.server->BuildSnapshot(n, bm::NetworkTick(w.tick), {}, buffer.size(), writer);
                w.server->Acknowledge(n, bm::NetworkTick(w.tick), ~0ull);
            }
        }).Complete();
        connectionGhosts += int64_t{connections} * kGhosts;
    }
    state.counters["us_per_connection_ghost"] =
        benchmark::Counter(static_cast<double>(connectionGhosts) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["workers"] = bm::Jobs::WorkerCount();
}
BENCHMARK(ServerBuildParallel)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Client: decoding one snapshot of 200 moving ghosts.
void ClientDecode(benchmark::State& state) {
    World w(200, 1, Change::Moving);
    bm::GhostSnapshotClient client(w.ghosts, 1);
    std::array<uint8_t, 16384> buffer{};
    int64_t ghosts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Step();
        bm::DataStreamWriter writer(buffer);
        w.server->BuildSnapshot(1, bm::NetworkTick(w.tick), {}, buffer.size(), writer);
        state.ResumeTiming();
        client.Receive(writer.AsSpan());
        state.PauseTiming();
        w.server->Acknowledge(1, client.NewestSnapshotTick(), client.ReceivedMask());
        state.ResumeTiming();
        ghosts += 200;
    }
    state.counters["us_per_ghost"] =
        benchmark::Counter(static_cast<double>(ghosts) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ClientDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
