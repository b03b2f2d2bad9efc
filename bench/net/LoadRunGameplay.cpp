// The game load run's probe, thin-client play and interpolation check.
#include "bench/net/LoadRunGameplay.h"

#include "engine/ecs/Jobs.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/GhostReceiveSystem.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTimeSystem.h"
#include "game/match/ClientGameSystem.h"
#include "game/player/Health.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/player/ThirdPersonPlayerInputs.h"
#include "game/startup/GameProgram.h"

#include "engine/content/EntityScenes.h"
#include "engine/ecs/SystemBase.h"
#include "game/match/GameManagementSystem.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace bm::loadrun {

// Does nothing in a world without a probe or a network stream. The probe component only carries a
// pointer, so the counts land in one ServerReceiveStats that outlives the local copy made here.
void CommandPacketProbeSystem::OnUpdate() {
    ReceiveProbe probe;
    NetworkStreamDriver driver;
    World& world = GetWorld();
    if (!world.TryGetSingleton(probe) || probe.Stats == nullptr || !world.TryGetSingleton(driver) || driver.Stream == nullptr)
        return;
    ServerReceiveStats& stats = *probe.Stats;
    // Only packets whose tick is in the window count: outside it there is nothing to read.
    if (!stats.recording && !stats.window.IsSet()) return;
    const auto connections = driver.Stream->Connections();
    const int count = static_cast<int>(connections.size());
    if (count == 0) return;
    // Each piece of the connections reads its packets' ticks on a worker; the counts are added
    // up here, so the totals do not depend on how the pieces fell.
    const int pieces = std::min(count, kPieces);
    // Resized rather than rebuilt, so the tick lists keep their memory from one update to the
    // next; each worker clears its own before use. The counts are set back to zero here.
    pieceTicks_.resize(static_cast<size_t>(pieces));
    pieceCounts_.assign(static_cast<size_t>(pieces), 0);
    // Each piece writes only its own slot and merely reads the window, so no lock is needed.
    // Complete() has to come before the sums below, and before the locals captured by reference go
    // out of scope.
    Jobs::ScheduleParallelFor(pieces, 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            std::vector<NetworkTick>& ticks = pieceTicks_[static_cast<size_t>(k)];
            ticks.clear();
            uint64_t packets = 0;
            // Neighbouring pieces share a bound, so no connection is skipped or read twice: 10
            // connections in 4 pieces split at 0, 2, 5, 7 and 10. The product is taken in 64 bits
            // so that it cannot overflow an int.
            const int from = static_cast<int>(int64_t{count} * k / pieces);
            const int to = static_cast<int>(int64_t{count} * (k + 1) / pieces);
            for (int i = from; i < to; ++i) {
                const NetworkStream::Connection& c = *connections[static_cast<size_t>(i)];
                if (c.state != ConnectionState::State::Connected) continue;
                // Counts every packet of the connection, whatever its tick; the window filters
                // only the ticks collected below.
                packets += c.commandPackets.size();
                for (const auto packet : c.commandPackets)
                    if (const auto tick = NewestCommandTick(packet); tick && stats.window.Contains(*tick)) ticks.push_back(*tick);
            }
            pieceCounts_[static_cast<size_t>(k)] = packets;
        }
    }).Complete();
    for (int k = 0; k < pieces; ++k) {
        // The total grows only while recording, but window ticks are counted regardless. Packets
        // for the window that arrive after recording has stopped are thus still included.
        if (stats.recording) stats.commandPackets += pieceCounts_[static_cast<size_t>(k)];
        for (const NetworkTick tick : pieceTicks_[static_cast<size_t>(k)]) stats.CountWindowPacket(tick);
    }
}

namespace {
// Null in a world without a probe, which both send probes take as nothing to measure.
ServerReceiveStats* StatsOf(World& world) {
    ReceiveProbe probe;
    return world.TryGetSingleton(probe) ? probe.Stats : nullptr;
}
}  // namespace

// Notes the time even when not recording, so the first recorded end probe has a start from its own
// tick to subtract.
void SendProbeStartSystem::OnUpdate() {
    if (ServerReceiveStats* stats = StatsOf(GetWorld())) stats->sendStartedAt = ServerReceiveStats::Clock::now();
}

// Adds the time since the start probe last ran, so the sum covers whatever runs between the two
// systems. It depends on the start probe having run earlier in the same tick.
void SendProbeEndSystem::OnUpdate() {
    ServerReceiveStats* stats = StatsOf(GetWorld());
    if (stats != nullptr && stats->recording)
        stats->sendSeconds += std::chrono::duration<double>(ServerReceiveStats::Clock::now() - stats->sendStartedAt).count();
}

// Only prepares the join: the request and the resources scene are in place, but connecting takes
// later steps of the world.
World& CreateGameThinClient(ClientServerBootstrap& bootstrap, game::Map map, size_t index) {
    World& world = bootstrap.CreateThinClientWorld();
    game::GameManagementSystem::JoinRequest join;
    // The process id keeps names apart when several processes load one server: process 4242 names
    // its eighth client Load4242-7.
    const std::string name = fmt::format("Load{0}-{1}", static_cast<int>(getpid()), index);
    join.LocalPlayerName = FixedString64Bytes(name);
    join.LocalPlayerId = FixedString64Bytes(name + "-id");
    // Cycles through ten looks: client 17 gets index 7.
    join.LocalPlayerVisualIndex = static_cast<int32_t>(index % 10);
    join.mapName = static_cast<int32_t>(map);
    world.AddComponent(world.CreateEntity(), join);
    EntityScenes::LoadSceneAsync(world, game::GameProgram::kResourcesScene);
    // Only fills a gap. In a process that already has a live default world, such as the server's
    // local one, that world is kept.
    World* current = World::DefaultWorld();
    if (current == nullptr || !current->IsCreated()) World::SetDefaultWorld(&world);
    return world;
}

// The query takes only the player this client owns, and without a match OnUpdate does not run. The
// random times therefore start once the player has arrived.
void LoadRunPlayerSystem::OnCreate() {
    players_ = GetEntityQuery(QueryDesc().WithAll<game::ThirdPersonPlayerInputs, game::ThirdPersonPlayer, GhostOwnerIsLocal>());
    RequireForUpdate(players_);
    // Each world plays its own way, the same way on every run.
    random_ = Random(static_cast<uint32_t>(std::hash<std::string>{}(GetWorld().Name())));
}

// Draws a whole new set of choices every 1.5 to 4 seconds and keeps them in between, so the input
// holds steady long enough to cover ground.
void LoadRunPlayerSystem::Wander(double now) {
    if (now < nextTurnAt_) return;
    nextTurnAt_ = now + random_.NextFloat(1.5f, 4.0f);
    heading_ = random_.NextFloat(0.0f, 6.2831853f);
    turnRate_ = random_.NextFloat(-1.5f, 1.5f);
    moving_ = random_.NextFloat() < 0.85f;
    // Sprinting is drawn only when moving, so about 0.85 x 0.4 = 34% of the stretches are sprints.
    sprinting_ = moving_ && random_.NextFloat() < 0.4f;
}

void LoadRunPlayerSystem::OnUpdate() {
    World& world = GetWorld();
    const double now = world.Time().ElapsedTime;
    Wander(now);
    // The pause is counted from the end of the burst. At time 10, a burst of 1 s and a pause of 2
    // s mean firing until 11 and the next burst at 13.
    if (now >= burstUntil_ && now >= nextBurstAt_) {
        burstUntil_ = now + random_.NextFloat(0.4f, 1.5f);
        nextBurstAt_ = burstUntil_ + random_.NextFloat(0.5f, 3.0f);
    }
    const bool firing = now < burstUntil_;
    // True for a single update, because the next jump time moves 2 to 8 seconds on right away.
    const bool jump = now >= nextJumpAt_;
    if (jump) nextJumpAt_ = now + random_.NextFloat(2.0f, 8.0f);

    ClientProbe probe;
    world.TryGetSingleton(probe);
    for (const Entity e : players_.ToEntityArray()) {
        auto& inputs = world.GetComponentRW<game::ThirdPersonPlayerInputs>(e);
        // Moving forward and to the side as the heading says, never sprinting backwards.
        inputs.MoveInput = moving_ ? float2(std::sin(heading_), std::cos(heading_)) : float2(0.0f);
        // A cosine above 0.2 means a heading within about 78 degrees of straight ahead. Firing
        // also rules out sprinting.
        inputs.SprintHeld = sprinting_ && std::cos(heading_) > 0.2f && !firing;
        inputs.CameraLookInput = float2(turnRate_, 0.0f);
        inputs.AimPressed = firing;
        // One of the two counts is 1 on every update, so the held or released state is repeated
        // rather than given only when it changes.
        inputs.ShootPressed.Count = firing ? 1u : 0u;
        inputs.ShootReleased.Count = firing ? 0u : 1u;
        inputs.JumpPressed.Count = jump ? 1u : 0u;

        // The character may be gone or not have arrived yet, so its existence is checked before
        // any component is read.
        const Entity character = world.GetComponent<game::ThirdPersonPlayer>(e).ControlledCharacter;
        const bool alive = world.Exists(character) && world.HasComponent<game::Health>(character) &&
                           !world.GetComponent<game::Health>(character).IsDead();
        if (alive) {
            // Seeing a living character also cancels a loss in progress, so a short gap has to
            // start its wait again from zero.
            hadCharacter_ = true;
            lostCharacterAt_ = -1;
            continue;
        }
        // A player who has not had a character yet gets a grace period from when it was first
        // seen. After that it is treated like one who lost a character, and the usual wait before
        // asking runs on top of the grace.
        if (!hadCharacter_) {
            if (playerSeenAt_ < 0) playerSeenAt_ = now;
            if (now - playerSeenAt_ < kFirstCharacterGraceSeconds) continue;
            hadCharacter_ = true;
        }
        // -1 marks that no loss is running. The first update without a living character starts the
        // clock.
        if (lostCharacterAt_ < 0) {
            lostCharacterAt_ = now;
            nextRespawnAskAt_ = now + kRespawnAfterSeconds;
            askedSinceLoss_ = false;
        }
        // A request still waiting to be handled holds back the next, so they do not pile up.
        const bool pending = !Query<const game::ClientGameSystem::HandlePlayerRespwanRequest>().IsEmpty();
        if (now >= nextRespawnAskAt_ && !pending) {
            // A character gone for this long died (a moment's gap in the snapshots is not a death).
            if (probe.Stats != nullptr && !askedSinceLoss_) ++probe.Stats->deaths;
            // Set after the first request of a loss, so later retries add to the requests but not
            // to the deaths.
            askedSinceLoss_ = true;
            nextRespawnAskAt_ = now + kRespawnRetrySeconds;
            world.AddComponent<game::ClientGameSystem::HandlePlayerRespwanRequest>(world.CreateEntity());
            if (probe.Stats != nullptr) ++probe.Stats->respawnRequests;
        }
    }
}

// How many ticks the interpolation point lies past the newest snapshot: above zero there is no
// later snapshot to blend towards, below zero there is some in reserve. Empty, not zero, while the
// clock or the first snapshot is missing, so that unknown is not read as just in time.
std::optional<double> InterpolationDryTicks(World& world) {
    NetworkStreamDriver driver;
    if (!world.TryGetSingleton(driver) || driver.Stream == nullptr) return std::nullopt;
    const GhostReceiveSystem* receive = world.GetExistingSystem<GhostReceiveSystem>();
    if (receive == nullptr || receive->Client() == nullptr) return std::nullopt;
    const NetworkTick newest = receive->Client()->NewestSnapshotTick();
    const NetworkStream::ClientClock& clock = driver.Stream->Clock();
    if (!newest.IsValid() || !clock.started || !clock.lastServerTick.IsValid()) return std::nullopt;
    const double ticksPerSecond = ClientServerTickRate::Resolved(world).SimulationTickRate;
    // The last known server tick is carried forward by the time since it was noted. If it was 2
    // ahead of the newest snapshot and 0.05 s have passed at 60 Hz, that makes 2 + 3 = 5; a delay
    // of 4 ticks would leave 1.
    const double serverTick = static_cast<double>(clock.lastServerTick.TicksSince(newest)) +
                              (world.Time().ElapsedTime - clock.lastServerTickAt) * ticksPerSecond;
    return serverTick - NetworkTimeSystem::InterpolationDelayTicks;
}

// The systems' timers keep adding up, so their values are noted here and AfterFrame takes the
// difference. Call the two as a pair around one frame of the same world.
void SlowFrameTimes::BeforeFrame(World& world) {
    const auto& systems = world.Systems();
    before_.resize(systems.size());
    for (size_t i = 0; i < systems.size(); ++i) before_[i] = systems[i]->TimedNanoseconds();
}

// Frames within the budget are dropped. So is a frame during which the number of systems changed,
// because the times are matched by position in the list.
void SlowFrameTimes::AfterFrame(World& world, double frameSeconds, double budgetSeconds) {
    const auto& systems = world.Systems();
    if (frameSeconds <= budgetSeconds || before_.size() != systems.size()) return;
    // Keeps the sums from earlier slow frames and starts only new entries at zero.
    slow_.resize(systems.size(), 0);
    for (size_t i = 0; i < systems.size(); ++i) slow_[i] += systems[i]->TimedNanoseconds() - before_[i];
    ++frames_;
}

// Finds the system's position in its own world's list, which has to be the world the frames were
// taken from. 0 when no slow frame has been recorded.
int64_t SlowFrameTimes::Nanoseconds(const SystemBase* system) const {
    const auto& systems = system->GetWorld().Systems();
    for (size_t i = 0; i < systems.size() && i < slow_.size(); ++i)
        if (systems[i].get() == system) return slow_[i];
    return 0;
}

// Leaves out systems with no timed update and prints at most 60, the costliest first. A group's
// time includes its members', so the rows do not add up to the tick.
void PrintSystemTimes(World& world, uint64_t ticks, const SlowFrameTimes* slow) {
    std::vector<const SystemBase*> systems;
    for (const auto& system : world.Systems())
        if (system->TimedUpdates() > 0) systems.push_back(system.get());
    std::sort(systems.begin(), systems.end(),
              [](const SystemBase* a, const SystemBase* b) { return a->TimedNanoseconds() > b->TimedNanoseconds(); });
    // At least 1, so a run without measured ticks does not divide by zero. 1.2e9 ns over 600 ticks
    // prints as 2 ms.
    const double perTick = 1.0 / static_cast<double>(std::max<uint64_t>(1, ticks));
    // Also guards the division by the number of slow frames below.
    const bool withSlow = slow != nullptr && slow->Frames() > 0;
    std::fprintf(stderr, "bench_net_load: server systems over the measured ticks (ms per tick, updates per tick; groups hold their members)%s\n",
                 withSlow ? fmt::format("; then ms per frame over the {0} frames past the budget", slow->Frames()).c_str() : "");
    for (size_t i = 0; i < systems.size() && i < 60; ++i) {
        std::string slowColumn;
        if (withSlow)
            slowColumn = fmt::format("  {0:8.3f} ms", static_cast<double>(slow->Nanoseconds(systems[i])) * 1e-6 /
                                                          static_cast<double>(slow->Frames()));
        std::fprintf(stderr, "  %8.3f ms %6.2f%s  %s%s\n", static_cast<double>(systems[i]->TimedNanoseconds()) * 1e-6 * perTick,
                     static_cast<double>(systems[i]->TimedUpdates()) * perTick, slowColumn.c_str(), systems[i]->Name().c_str(),
                     systems[i]->IsGroup() ? " (group)" : "");
    }
}

// Built on the first call and kept until the process ends, because the bootstrap is given a
// pointer to it and not a copy.
const SystemRegistry& GameLoadRunRegistry() {
    static const SystemRegistry registry = [] {
        SystemRegistry r;
        game::RegisterSharedGameSystems(r);
        r.Add<CommandPacketProbeSystem>()
            .Add<LoadRunPlayerSystem>()
            .Add<ReceiveProbeStartSystem>()
            .Add<ReceiveProbeEndSystem>()
            .Add<SendProbeStartSystem>()
            .Add<SendProbeEndSystem>();
        return r;
    }();
    return registry;
}

}  // namespace bm::loadrun
