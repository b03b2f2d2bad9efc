// Snapshot benchmarks: bytes per ghost per snapshot (unchanged health, one changed member, a
// moving character's replicated set, and that set at 0, 150 and 300 ms round trip), the server's
// build cost per connection and ghost, the client's decode cost, and a crowd under the game's
// downstream budget with varied motion: what each player receives and the cost per snapshot and
// per ghost sent; and the load run's mix of ghosts at 1,000 connections.
#include "engine/ecs/JobHandle.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostQuantization.h"
#include "engine/net/GhostSendSettings.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/GhostSnapshotServer.h"
#include "engine/net/NetworkProtocol.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

// Registers a serializer as its component's default.
template <typename S>
void AddDefaultSerializer(bm::GhostComponentSerializerCollection& serializers, S) {
    serializers.AddDefaultSerializer(S::GetState(bm::GhostSerializerSystemState{}));
}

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
// The same motion with the pose quantized (1 cm grid, smallest-three rotation).
struct MotionQuantizedPose {
    Pose Current;
    glm::vec3 RelativeVelocity{};
    bool IsGrounded = true;
};
BM_COMPONENT(MotionQuantizedPose, BM_FIELD(Current, bm::QuantizedPose(100)), BM_FIELD(RelativeVelocity, bm::Quantize(1000)),
             BM_FIELD(IsGrounded));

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
        AddDefaultSerializer(serializers, S{});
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

double ClockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ThreadSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process: the workers' share of a parallel build.
double ProcessSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// A crowd on one map under the game's downstream budget (100 kbit/s a player, 60 or 30 snapshots
// a second, unspent budget carried over up to one datagram, as the ghost send system does): 1,250
// characters spread over 600 m x 600 m, a quarter standing, the rest walking or running each on
// its own heading, turning now and then, jumping and landing; a 150 m interest radius. Reports
// what each of 64 (or 1,000) players receives, how often a ghost near the player is refreshed (in
// ticks of the snapshot rate), the build cost per snapshot and per ghost actually written (CPU
// time), and the wall time a tick spends building, one connection after another or as jobs.
void CrowdUnderGameBudget(benchmark::State& state) {
    const bool quantized = state.range(0) != 0;
    constexpr int kGhosts = 1250;
    const int kConnections = static_cast<int>(state.range(2));
    const int snapshotRate = static_cast<int>(state.range(1));
    // 0: one connection after another on this thread; else every connection's build as a job on
    // that many workers, as the ghost send system runs them.
    const int workers = static_cast<int>(state.range(3));
    constexpr uint32_t kTargetBits = 100000;
    bm::GhostComponentSerializerCollection serializers;
    bm::GhostCollection ghosts;
    const auto add = [&](auto serializer) { AddDefaultSerializer(serializers, serializer); };
    add(bm::GhostComponentSerializer<Health>{});
    if (quantized) {
        add(bm::GhostComponentSerializer<Motion, bm::GhostComponentRules{}, MotionQuantizedPose>{});
    } else {
        add(bm::GhostComponentSerializer<Motion>{});
    }
    ghosts.Register({"Character",
                     {{{"Health", bm::GhostHashBytes("Health"), true, false, false}, 0},
                      {{"Motion", bm::GhostHashBytes("Motion"), true, false, false}, 0}}});
    ghosts.Build(serializers);
    bm::GhostSnapshotServer server(ghosts);
    server.SetInterest({150.0f, 0.05f});

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Walker {
        float speed;
        float heading;
        float turnRate;
        float verticalSpeed = 0;
    };
    std::vector<Health> health(kGhosts);
    std::vector<Motion> motion(kGhosts);
    std::vector<Walker> walkers;
    std::vector<bm::GhostReference> ids;
    for (int i = 0; i < kGhosts; ++i) {
        const float kind = unit(rng);
        walkers.push_back({kind < 0.25f ? 0.0f : kind < 0.7f ? 3.0f : 6.5f, unit(rng) * 6.2831853f, 0.0f});
        motion[static_cast<size_t>(i)].Current.pos = {unit(rng) * 600.0f - 300.0f, 0.0f, unit(rng) * 600.0f - 300.0f};
        ids.push_back(server.Spawn(0, 0, bm::NetworkTick(1)));
    }
    for (int n = 1; n <= kConnections; ++n) server.AddConnection(n);

    uint32_t tick = 0;
    const float dt = 1.0f / static_cast<float>(snapshotRate);
    const auto step = [&] {
        ++tick;
        for (size_t i = 0; i < ids.size(); ++i) {
            Walker& w = walkers[i];
            Motion& m = motion[i];
            if (w.speed > 0 && unit(rng) < 0.01f) w.turnRate = (unit(rng) - 0.5f) * 3.0f;
            if (unit(rng) < 0.02f) w.turnRate = 0;
            w.heading += w.turnRate * dt;
            if (m.IsGrounded && w.speed > 0 && unit(rng) < 0.002f) {
                w.verticalSpeed = 5.0f;
                m.IsGrounded = false;
            }
            if (!m.IsGrounded) {
                w.verticalSpeed -= 9.81f * dt;
                if (m.Current.pos.y + w.verticalSpeed * dt <= 0.0f) {
                    m.Current.pos.y = 0;
                    w.verticalSpeed = 0;
                    m.IsGrounded = true;
                }
            }
            m.RelativeVelocity = {std::sin(w.heading) * w.speed, w.verticalSpeed, std::cos(w.heading) * w.speed};
            m.Current.pos += m.RelativeVelocity * dt;
            m.Current.rot = glm::angleAxis(w.heading, glm::vec3(0, 1, 0));
            if (unit(rng) < 0.001f) health[i].CurrentHealth = std::max(0.0f, health[i].CurrentHealth - 25.0f);
            const void* components[] = {&health[i], &motion[i]};
            server.SetPosition(ids[i].GhostId, m.Current.pos);
            server.Capture(ids[i].GhostId, bm::NetworkTick(tick), {components, {}, {}}, bm::GhostSerializerState{});
        }
    };

    const double share = bm::SnapshotBudgetShare(kTargetBits, snapshotRate);
    std::vector<double> budget(static_cast<size_t>(kConnections), 0.0);
    std::vector<std::unique_ptr<bm::GhostSnapshotClient>> clients;
    for (int n = 1; n <= kConnections; ++n) clients.push_back(std::make_unique<bm::GhostSnapshotClient>(ghosts, n));
    std::array<uint8_t, bm::NetworkProtocol::MaxUnreliablePayload> buffer{};
    double wireBytes = 0;
    int64_t written = 0;
    int64_t snapshots = 0;
    double buildSeconds = 0;
    // Refresh gaps of the ghosts within 30 m of a player: ticks between two updates it received.
    std::vector<float> nearGaps;
    std::vector<std::vector<uint32_t>> lastSeen(static_cast<size_t>(kConnections), std::vector<uint32_t>(kGhosts + 1, 0));
    // Per connection: what came back since its last build, and its snapshot storage.
    std::vector<std::vector<bm::GhostSnapshotServer::SnapshotAck>> acks(static_cast<size_t>(kConnections));
    std::vector<std::array<uint8_t, bm::NetworkProtocol::MaxUnreliablePayload>> buffers(static_cast<size_t>(kConnections));
    std::vector<bm::GhostSnapshotServer::SnapshotJob> jobs(static_cast<size_t>(kConnections));
    double buildWallSeconds = 0;
    const auto received = [&](size_t c, const bm::GhostSnapshotServer::BuildStats& stats, std::span<const uint8_t> packet,
                              bool measure) {
        budget[c] -= static_cast<double>(packet.size());
        clients[c]->Receive(packet);
        acks[c].push_back({clients[c]->NewestSnapshotTick(), clients[c]->ReceivedMask()});
        if (!measure) return;
        const glm::vec3 viewer = motion[(c * 7) % motion.size()].Current.pos;
        wireBytes += static_cast<double>(packet.size() + bm::kSnapshotTransportOverheadBytes);
        written += stats.ghostsWritten;
        ++snapshots;
        for (size_t g = 0; g < ids.size(); ++g) {
            const auto* seen = clients[c]->Find(ids[g].GhostId);
            if (seen == nullptr || seen->newestTick != bm::NetworkTick(tick)) continue;
            uint32_t& last = lastSeen[c][g];
            if (last != 0 && glm::length(motion[g].Current.pos - viewer) < 30.0f)
                nearGaps.push_back(static_cast<float>(tick - last));
            last = tick;
        }
    };
    const auto snapshot = [&](bool measure) {
        step();
        for (size_t c = 0; c < jobs.size(); ++c) {
            budget[c] = std::min(budget[c] + share, static_cast<double>(buffer.size()));
            jobs[c] = {};
            jobs[c].networkId = static_cast<int32_t>(c + 1);
            jobs[c].viewer = motion[(c * 7) % motion.size()].Current.pos;
            jobs[c].maxBytes = static_cast<size_t>(std::max(budget[c], 0.0));
            jobs[c].acks = acks[c];
            jobs[c].buffer = buffers[c];
        }
        if (workers > 0) {
            // Every thread's CPU time over the build, and the wall time the tick waits for it.
            const double cpuStarted = ProcessSeconds();
            const auto wallStarted = std::chrono::steady_clock::now();
            server.BuildSnapshots(bm::NetworkTick(tick), jobs);
            if (measure) {
                buildWallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStarted).count();
                buildSeconds += ProcessSeconds() - cpuStarted;
            }
            for (size_t c = 0; c < jobs.size(); ++c) {
                acks[c].clear();
                if (jobs[c].length > 0) received(c, jobs[c].stats, std::span(buffers[c]).first(jobs[c].length), measure);
            }
            return;
        }
        for (size_t c = 0; c < jobs.size(); ++c) {
            bm::DataStreamWriter writer(buffers[c]);
            bm::GhostSnapshotServer::BuildStats stats;
            for (const auto& ack : acks[c]) server.Acknowledge(jobs[c].networkId, ack.newest, ack.receivedMask);
            acks[c].clear();
            // Thread CPU time: on a shared machine wall time would count other programs' turns.
            const double started = ThreadSeconds();
            const bool built = server.BuildSnapshot(jobs[c].networkId, bm::NetworkTick(tick), jobs[c].viewer, jobs[c].maxBytes,
                                                    writer, &stats);
            if (measure) {
                const double took = ThreadSeconds() - started;
                buildSeconds += took;
                buildWallSeconds += took;
            }
            if (built) received(c, stats, writer.AsSpan(), measure);
        }
    };
    if (workers > 0) bm::Jobs::SetWorkerCount(workers);
    for (int warm = 0; warm < 600; ++warm) snapshot(false);
    int64_t measured = 0;
    for (auto _ : state) {
        snapshot(true);
        ++measured;
    }
    const double seconds = static_cast<double>(measured) / snapshotRate;
    std::sort(nearGaps.begin(), nearGaps.end());
    state.counters["kbit_per_s_per_player"] = wireBytes * 8 / seconds / kConnections / 1000;
    state.counters["ghosts_sent_per_snapshot"] = snapshots ? static_cast<double>(written) / static_cast<double>(snapshots) : 0.0;
    state.counters["bytes_per_ghost_sent"] = written ? wireBytes / static_cast<double>(written) : 0.0;
    state.counters["us_per_ghost_sent"] = written ? buildSeconds * 1e6 / static_cast<double>(written) : 0.0;
    state.counters["us_per_snapshot"] = snapshots ? buildSeconds * 1e6 / static_cast<double>(snapshots) : 0.0;
    state.counters["near_refresh_p50_ticks"] = nearGaps.empty() ? 0.0 : nearGaps[nearGaps.size() / 2];
    state.counters["near_refresh_p99_ticks"] = nearGaps.empty() ? 0.0 : nearGaps[nearGaps.size() * 99 / 100];
    state.counters["build_ms_per_tick_wall"] = buildWallSeconds * 1e3 / static_cast<double>(std::max<int64_t>(measured, 1));
    if (workers > 0) bm::Jobs::SetWorkerCount(0);
}
BENCHMARK(CrowdUnderGameBudget)
    ->ArgNames({"quantized_pose", "snapshot_rate", "connections", "workers"})
    ->ArgsProduct({{0, 1}, {60, 30}, {64}, {0}})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
// The same crowd with every connection's build a job: CPU time over all threads per snapshot and
// per ghost sent, and the wall time a tick waits for them, at 64 and 1,000 players.
BENCHMARK(CrowdUnderGameBudget)
    ->ArgNames({"quantized_pose", "snapshot_rate", "connections", "workers"})
    ->ArgsProduct({{0}, {60}, {64, 1000}, {8}})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CrowdUnderGameBudget)
    ->ArgNames({"quantized_pose", "snapshot_rate", "connections", "workers"})
    ->Args({0, 60, 1000, 0})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);


// The load run's shape: 1,000 players on connections and 250 bots. Every player has a ghost
// without a position (score and the like, rarely changing), 1,200 of them a character on the map,
// most within the 150 m radius of each other, each with a weapon in its hand (a child ghost that
// stands where its character does) and, for players on a connection, an orbit camera that only
// they own; projectiles come and go. Snapshots at 60 a second under 100 kbit/s per connection,
// acknowledged two ticks later, built as jobs on 8 workers. Reports the CPU time of one
// connection's build over all threads, the wall time of a tick's builds, and the main thread's
// time for a tick's spawns and despawns and for the capture.
struct PlayerScore {
    uint32_t Kills = 0, Deaths = 0;
    uint32_t Ping = 40;
};
BM_COMPONENT(PlayerScore, BM_FIELD(Kills), BM_FIELD(Deaths), BM_FIELD(Ping));
struct WeaponState {
    uint32_t Ammo = 30;
    bool IsFiring = false;
};
BM_COMPONENT(WeaponState, BM_FIELD(Ammo), BM_FIELD(IsFiring));
struct CameraState {
    float Yaw = 0, Pitch = 0, Distance = 4;
};
BM_COMPONENT(CameraState, BM_FIELD(Yaw, bm::Quantize(1000)), BM_FIELD(Pitch, bm::Quantize(1000)),
             BM_FIELD(Distance, bm::Quantize(100)));

void LoadRunShape(benchmark::State& state) {
    const int kConnections = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    // Ticks between a connection's snapshots (2: 30 a second at 60 Hz), each on its own turn by
    // network id as the send system spreads them.
    const auto interval = static_cast<uint32_t>(state.range(2));
    constexpr int kPlayers = 1250, kCharacters = 1200, kProjectilesPerTick = 3, kProjectileLife = 40;
    bm::GhostComponentSerializerCollection serializers;
    bm::GhostCollection ghosts;
    const auto add = [&](auto serializer) { AddDefaultSerializer(serializers, serializer); };
    add(bm::GhostComponentSerializer<Health>{});
    add(bm::GhostComponentSerializer<Motion, bm::GhostComponentRules{}, MotionQuantizedPose>{});
    add(bm::GhostComponentSerializer<PlayerScore>{});
    add(bm::GhostComponentSerializer<WeaponState>{});
    add(bm::GhostComponentSerializer<CameraState>{});
    const auto ref = [](const char* name) {
        return bm::GhostTemplateComponent{{name, bm::GhostHashBytes(name), true, false, false}, 0};
    };
    enum Template { kPlayer, kCharacter, kWeapon, kCamera, kProjectile };
    ghosts.Register({"Player", {ref("PlayerScore")}});
    ghosts.Register({"Character", {ref("Health"), ref("Motion")}});
    ghosts.Register({"Weapon", {ref("WeaponState")}});
    ghosts.Register({"Camera", {ref("CameraState")}});
    ghosts.Register({"Projectile", {ref("Motion")}});
    ghosts.Build(serializers);
    bm::GhostSnapshotServer server(ghosts);
    server.SetInterest({150.0f, 0.05f});

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Placed {
        bm::GhostReference id;
        int templateIndex;
        int character = -1;  // weapons and cameras: whose; characters: their own index
        uint32_t diesAt = 0;
        Health health;
        Motion motion;
        PlayerScore score;
        WeaponState weapon;
        CameraState camera;
        float heading = 0, speed = 0;
    };
    std::vector<Placed> placed;
    const auto spawn = [&](int templateIndex, int32_t owner, uint32_t tick) -> Placed& {
        Placed p;
        p.id = server.Spawn(templateIndex, owner, bm::NetworkTick(tick));
        p.templateIndex = templateIndex;
        placed.push_back(p);
        return placed.back();
    };
    // Player n (1..1,000) is on connection n; the rest are bots.
    const auto ownerOf = [&](int player) { return player < kConnections ? player + 1 : 0; };
    for (int i = 0; i < kPlayers; ++i) spawn(kPlayer, ownerOf(i), 1);
    std::vector<size_t> characterAt(kCharacters);
    for (int i = 0; i < kCharacters; ++i) {
        Placed& c = spawn(kCharacter, ownerOf(i), 1);
        // Most of the crowd within 150 m of each other: a 240 m square.
        c.motion.Current.pos = {unit(rng) * 240.0f - 120.0f, 0.0f, unit(rng) * 240.0f - 120.0f};
        const float kind = unit(rng);
        c.speed = kind < 0.25f ? 0.0f : kind < 0.7f ? 3.0f : 6.5f;
        c.heading = unit(rng) * 6.2831853f;
        c.character = i;
        characterAt[static_cast<size_t>(i)] = placed.size() - 1;
        spawn(kWeapon, ownerOf(i), 1).character = i;
        if (ownerOf(i) != 0) spawn(kCamera, ownerOf(i), 1).character = i;
    }
    for (int n = 1; n <= kConnections; ++n) server.AddConnection(n);

    uint32_t tick = 0;
    constexpr float dt = 1.0f / 60.0f;
    double spawnSeconds = 0, captureSeconds = 0, buildCpuSeconds = 0, buildWallSeconds = 0;
    int64_t written = 0, snapshots = 0;
    const auto step = [&](bool measure) {
        ++tick;
        const double spawnStarted = ThreadSeconds();
        for (Placed& p : placed)
            if (p.templateIndex == kProjectile && p.diesAt <= tick) server.Despawn(p.id.GhostId);
        std::erase_if(placed, [&](const Placed& p) { return p.templateIndex == kProjectile && p.diesAt <= tick; });
        for (int k = 0; k < kProjectilesPerTick; ++k) {
            const Placed shooter = placed[characterAt[rng() % characterAt.size()]];
            Placed& p = spawn(kProjectile, 0, tick);
            p.motion.Current.pos = shooter.motion.Current.pos + glm::vec3(0, 1.5f, 0);
            p.motion.RelativeVelocity = {std::sin(shooter.heading) * 60.0f, 0, std::cos(shooter.heading) * 60.0f};
            p.diesAt = tick + kProjectileLife;
        }
        // Positions of the placed ghosts may have moved in the vector.
        for (size_t i = 0; i < placed.size(); ++i)
            if (placed[i].templateIndex == kCharacter) characterAt[static_cast<size_t>(placed[i].character)] = i;
        if (measure) spawnSeconds += ThreadSeconds() - spawnStarted;
        for (Placed& p : placed) {
            switch (p.templateIndex) {
            case kPlayer:
                if (unit(rng) < 0.005f) ++p.score.Kills;
                break;
            case kCharacter:
                if (p.speed > 0 && unit(rng) < 0.01f) p.heading += (unit(rng) - 0.5f) * 3.0f;
                p.motion.RelativeVelocity = {std::sin(p.heading) * p.speed, 0, std::cos(p.heading) * p.speed};
                p.motion.Current.pos += p.motion.RelativeVelocity * dt;
                p.motion.Current.rot = glm::angleAxis(p.heading, glm::vec3(0, 1, 0));
                if (unit(rng) < 0.001f) p.health.CurrentHealth = std::max(0.0f, p.health.CurrentHealth - 25.0f);
                break;
            case kWeapon:
                p.weapon.IsFiring = unit(rng) < 0.02f;
                if (p.weapon.IsFiring) p.weapon.Ammo = p.weapon.Ammo > 0 ? p.weapon.Ammo - 1 : 30;
                break;
            case kCamera:
                if (unit(rng) < 0.5f) p.camera.Yaw += (unit(rng) - 0.5f) * 0.1f;
                break;
            default:
                p.motion.Current.pos += p.motion.RelativeVelocity * dt;
            }
        }
        const double captureStarted = ThreadSeconds();
        const auto capture = [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                Placed& p = placed[static_cast<size_t>(i)];
                std::array<const void*, 2> components{};
                switch (p.templateIndex) {
                case kPlayer: components = {&p.score, nullptr}; break;
                case kCharacter: components = {&p.health, &p.motion}; break;
                case kWeapon: components = {&p.weapon, nullptr}; break;
                case kCamera: components = {&p.camera, nullptr}; break;
                default: components = {&p.motion, nullptr};
                }
                if (p.templateIndex == kWeapon || p.templateIndex == kCamera) {
                    const Placed& c = placed[characterAt[static_cast<size_t>(p.character)]];
                    server.SetPosition(p.id.GhostId, c.motion.Current.pos);
                } else if (p.templateIndex != kPlayer) {
                    server.SetPosition(p.id.GhostId, p.motion.Current.pos);
                }
                const size_t count = p.templateIndex == kCharacter ? 2 : 1;
                server.Capture(p.id.GhostId, bm::NetworkTick(tick), {std::span(components.data(), count), {}, {}},
                               bm::GhostSerializerState{});
            }
        };
        if (workers > 0) {
            bm::Jobs::ScheduleParallelFor(static_cast<int>(placed.size()), 32, capture).Complete();
        } else {
            capture(0, static_cast<int>(placed.size()));
        }
        if (measure) captureSeconds += ThreadSeconds() - captureStarted;
    };

    const double share = bm::SnapshotBudgetShare(100000, 60 / static_cast<int>(interval));
    std::vector<double> budget(static_cast<size_t>(kConnections), 0.0);
    // Acknowledgements come back two snapshots later: per connection the ticks it was sent.
    constexpr uint32_t kAckDelay = 2;
    std::vector<uint64_t> sentMask(static_cast<size_t>(kConnections), 0);
    std::vector<std::vector<bm::GhostSnapshotServer::SnapshotAck>> acks(static_cast<size_t>(kConnections));
    std::vector<std::array<uint8_t, bm::NetworkProtocol::MaxUnreliablePayload>> buffers(static_cast<size_t>(kConnections));
    std::vector<bm::GhostSnapshotServer::SnapshotJob> jobs;
    std::vector<size_t> due;  // the connection of each job
    std::vector<uint8_t> sentNow(static_cast<size_t>(kConnections), 0);
    int64_t built = 0;
    // Every snapshot's bytes, to compare builds that must send the same (BM_GHOST_DIGEST=1 prints it).
    uint64_t digest = 14695981039346656037ull;
    const auto snapshot = [&](bool measure) {
        step(measure);
        due.clear();
        for (size_t c = 0; c < static_cast<size_t>(kConnections); ++c)
            if ((c + 1) % interval == tick % interval) due.push_back(c);
        jobs.resize(due.size());
        for (size_t k = 0; k < due.size(); ++k) {
            const size_t c = due[k];
            budget[c] = std::min(budget[c] + share, static_cast<double>(buffers[c].size()));
            jobs[k] = {};
            jobs[k].networkId = static_cast<int32_t>(c + 1);
            jobs[k].viewer = c < characterAt.size() ? placed[characterAt[c]].motion.Current.pos : glm::vec3{};
            jobs[k].maxBytes = static_cast<size_t>(std::max(budget[c], 0.0));
            jobs[k].acks = acks[c];
            jobs[k].buffer = buffers[c];
        }
        const double cpuStarted = ProcessSeconds();
        const auto wallStarted = std::chrono::steady_clock::now();
        if (workers > 0) {
            server.BuildSnapshots(bm::NetworkTick(tick), jobs);
        } else {
            for (auto& job : jobs) {
                for (const auto& ack : job.acks) server.Acknowledge(job.networkId, ack.newest, ack.receivedMask);
                bm::DataStreamWriter writer(job.buffer);
                job.length = server.BuildSnapshot(job.networkId, bm::NetworkTick(tick), job.viewer, job.maxBytes, writer, &job.stats)
                                 ? writer.Length()
                                 : 0;
            }
        }
        if (measure) {
            buildWallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStarted).count();
            buildCpuSeconds += ProcessSeconds() - cpuStarted;
            built += static_cast<int64_t>(jobs.size());
        }
        std::fill(sentNow.begin(), sentNow.end(), 0);
        for (size_t k = 0; k < jobs.size(); ++k) {
            const size_t c = due[k];
            for (size_t b = 0; b < jobs[k].length; ++b) digest = (digest ^ jobs[k].buffer[b]) * 1099511628211ull;
            digest = (digest ^ jobs[k].length) * 1099511628211ull;
            acks[c].clear();
            budget[c] -= static_cast<double>(jobs[k].length);
            sentNow[c] = jobs[k].length > 0;
            if (measure) {
                written += jobs[k].stats.ghostsWritten;
                snapshots += jobs[k].length > 0;
            }
        }
        for (size_t c = 0; c < static_cast<size_t>(kConnections); ++c) {
            sentMask[c] = (sentMask[c] << 1) | sentNow[c];
            // The snapshot of kAckDelay ticks ago arrives, with what came before it; the
            // connection takes it in with its next build.
            const uint64_t known = sentMask[c] >> kAckDelay;
            if ((known & 1u) != 0) acks[c].push_back({bm::NetworkTick(tick - kAckDelay), known});
        }
    };
    if (workers > 0) bm::Jobs::SetWorkerCount(workers);
    for (int warm = 0; warm < 300; ++warm) snapshot(false);
    int64_t measured = 0;
    for (auto _ : state) {
        snapshot(true);
        ++measured;
    }
    const double perTick = 1.0 / static_cast<double>(std::max<int64_t>(measured, 1));
    state.counters["live_ghosts"] = static_cast<double>(server.LiveGhostCount());
    // Per snapshot built; the wall time is per tick.
    state.counters["us_cpu_per_connection"] = buildCpuSeconds * 1e6 / static_cast<double>(std::max<int64_t>(built, 1));
    state.counters["build_ms_wall"] = buildWallSeconds * 1e3 * perTick;
    state.counters["spawn_despawn_ms"] = spawnSeconds * 1e3 * perTick;
    state.counters["capture_ms_wall"] = captureSeconds * 1e3 * perTick;
    state.counters["ghosts_sent_per_snapshot"] = snapshots ? static_cast<double>(written) / static_cast<double>(snapshots) : 0.0;
    if (std::getenv("BM_GHOST_DIGEST") != nullptr)
        std::fprintf(stderr, "LoadRunShape %d/%d/%u snapshot digest %016llx\n", kConnections, workers, interval,
                     static_cast<unsigned long long>(digest));
    if (workers > 0) bm::Jobs::SetWorkerCount(0);
}
// workers 0: every build on this thread, whose CPU time is then the build's alone.
BENCHMARK(LoadRunShape)
    ->ArgNames({"connections", "workers", "interval"})
    ->Args({1000, 8, 1})
    ->Args({1000, 0, 1})
    ->Args({1000, 8, 2})
    ->Args({1000, 0, 2})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
