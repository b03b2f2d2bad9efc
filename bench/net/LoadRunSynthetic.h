// The transport-only load run's stand-in for the game on both ends: an input command the size of
// the game's with its codec, the systems that put each connection in game and vary its input every
// frame, a ping RPC that the server echoes, and the probes that time the server's receive step.
#pragma once

#include "engine/ecs/Ecs.h"
#include "engine/ecs/EntityCommandBufferSystem.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/net/CommandSendSystem.h"
#include "engine/net/CommandReceiveSystem.h"
#include "engine/net/CommandCompareSystem.h"
#include "engine/net/NetworkWorlds.h"
#include "engine/net/NetworkReceiveSystemGroup.h"
#include "engine/net/InputGatheringSystemGroup.h"
#include "engine/net/PredictedSimulationSystemGroup.h"
#include "engine/net/RpcCommandRequestSystemGroup.h"
#include "engine/net/InputBufferComponent.h"
#include "engine/net/InputEvent.h"
#include "engine/net/RpcCollection.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bm::loadrun {

// 5 axes, 5 press counters, 10 buttons and an index, like the game's command.
struct LoadInput {
    float axes[5] = {};
    InputEvent events[5] = {};
    bool flags[10] = {};
    int32_t index = 0;

    friend bool operator==(const LoadInput&, const LoadInput&) = default;
};
BM_STRUCT(LoadInput, BM_FIELD(axes), BM_FIELD(events), BM_FIELD(flags), BM_FIELD(index));

struct LoadInputEvents {
    static void IncrementEvents(LoadInput& input, const LoadInput& last) {
        for (size_t i = 0; i < 5; ++i) input.events[i].Count += last.events[i].Count;
    }
    static void DecrementEvents(LoadInput& input, const LoadInput& prev) {
        for (size_t i = 0; i < 5; ++i) input.events[i].Count -= prev.events[i].Count;
    }
};

struct LoadInputCodec {
    static void Serialize(DataStreamWriter& w, const CommandSerializerState&, const LoadInput& c);
    static void Deserialize(DataStreamReader& r, const CommandSerializerState&, LoadInput& c);
    static void Serialize(DataStreamWriter& w, const CommandSerializerState&, const LoadInput& c, const LoadInput& b,
                          const StreamCompressionModel& m);
    static void Deserialize(DataStreamReader& r, const CommandSerializerState&, LoadInput& c, const LoadInput& b,
                            const StreamCompressionModel& m);
};

// The newest tick a command packet carries, read from its header only; nothing for a packet that
// is not a command packet.
std::optional<NetworkTick> NewestCommandTick(std::span<const uint8_t> packet);

// Inclusive range of server ticks over which sent and received command packets are counted.
struct TickWindow {
    NetworkTick first;
    NetworkTick last;

    bool IsSet() const { return first.IsValid() && last.IsValid(); }
    bool Contains(NetworkTick tick) const {
        return IsSet() && tick.IsValid() && !first.IsNewerThan(tick) && !tick.IsNewerThan(last);
    }
};

// What the server's probes add up; owned by the server role, reached through ReceiveProbe.
struct ServerReceiveStats {
    using Clock = std::chrono::steady_clock;

    // Timings are summed only while this is set (the frames of the measured window).
    bool recording = false;
    Clock::time_point receiveStartedAt;
    double receiveSeconds = 0;  // network receive group: transport poll, handshakes, queuing
    // The game's server: snapshots built and sent, with the RPCs and the flush of the wire.
    Clock::time_point sendStartedAt;
    double sendSeconds = 0;
    double commandSeconds = 0;  // command receive: decoding and storing into the rings
    uint64_t commandPackets = 0;
    // Command packets whose newest tick lies in the window, whenever they arrive.
    TickWindow window;
    // ...by the window's tick, so a window ended early counts up to where it ended.
    std::vector<uint32_t> windowPacketsByTick;

    void CountWindowPacket(NetworkTick tick) {
        if (!window.Contains(tick)) return;
        const auto at = static_cast<size_t>(tick.TicksSince(window.first));
        if (windowPacketsByTick.size() <= at) windowPacketsByTick.resize(at + 1, 0);
        ++windowPacketsByTick[at];
    }
    uint64_t WindowPackets() const {
        uint64_t total = 0;
        const auto ticks = window.IsSet() ? static_cast<size_t>(window.last.TicksSince(window.first)) + 1 : 0;
        for (size_t t = 0; t < windowPacketsByTick.size() && t < ticks; ++t) total += windowPacketsByTick[t];
        return total;
    }
};

struct ReceiveProbe {
    ServerReceiveStats* Stats = nullptr;
};
BM_COMPONENT(ReceiveProbe, BM_FIELD(Stats, ::bm::DontReplicate()));

// Client to server and back unchanged: the stamp is the sender's steady clock in microseconds
// (wrapping), so the sender alone works out the round trip. The reliable traffic also keeps the
// transport's own round-trip estimate fed, which unsequenced traffic alone does not.
struct PingRpc {
    uint32_t SentMicros = 0;
};
BM_COMPONENT(PingRpc, BM_FIELD(SentMicros));

struct PingRpcSerializer {
    static void Serialize(DataStreamWriter& w, const RpcSerializerState&, const PingRpc& rpc) { w.WriteUInt(rpc.SentMicros); }
    static void Deserialize(DataStreamReader& r, const RpcDeserializerState&, PingRpc& rpc) { rpc.SentMicros = r.ReadUInt(); }
};

uint32_t SteadyMicros();

// What one client process's worlds record; reached through ClientProbe.
struct ClientProbeStats {
    bool sampling = false;
    std::vector<float> echoRttMs;
    // The game's thin clients: characters lost and respawns asked for.
    uint64_t deaths = 0;
    uint64_t respawnRequests = 0;
};

struct ClientProbe {
    ClientProbeStats* Stats = nullptr;
};
BM_COMPONENT(ClientProbe, BM_FIELD(Stats, ::bm::DontReplicate()));

// Server and client: a new connection gets a player entity as its command target and joins.
class GoInGameSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>()
            .UpdateAfter<NetworkReceiveSystemGroup>()
            .UpdateBefore<PredictedSimulationSystemGroup>()
            .RunsIn(kNetWorlds);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery joining_;
};

// Client: a fresh input every frame, moving axes and a press now and then, so commands delta-code
// like a player's.
class VaryInputSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<InputGatheringSystemGroup>().RunsIn(kClientWorlds); }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery inputs_;
};

// Server: sends every ping straight back to the connection it came from.
class PingEchoSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>()
            .UpdateAfter<NetworkReceiveSystemGroup>()
            .UpdateBefore<RpcCommandRequestSystemGroup>()
            .RunsIn(WorldFlags::Server);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery received_;
};

// Client: a ping twice a second once in game; the echo's round trip goes to the probe.
class PingClientSystem : public SystemBase {
public:
    static constexpr double IntervalSeconds = 0.5;

    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>()
            .UpdateAfter<NetworkReceiveSystemGroup>()
            .UpdateBefore<RpcCommandRequestSystemGroup>()
            .RunsIn(kClientWorlds);
    }
    void OnCreate() override;
    void OnUpdate() override;

private:
    EntityQuery inGame_;
    EntityQuery received_;
    double nextPingAt_ = -1;
};

// Server: the probes either side of the network receive group.
class ReceiveProbeStartSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>()
            .UpdateAfter<BeginSimulationEntityCommandBufferSystem>()
            .UpdateBefore<NetworkReceiveSystemGroup>()
            .RunsIn(WorldFlags::Server);
    }
    void OnCreate() override { RequireForUpdate<ReceiveProbe>(); }
    void OnUpdate() override;
};

class ReceiveProbeEndSystem : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) {
        d.InGroup<SimulationSystemGroup>()
            .UpdateAfter<NetworkReceiveSystemGroup>()
            .UpdateBefore<PredictedSimulationSystemGroup>()
            .RunsIn(WorldFlags::Server);
    }
    void OnCreate() override { RequireForUpdate<ReceiveProbe>(); }
    void OnUpdate() override;
};

using LoadCommandReceiveSystem = CommandReceiveSystem<LoadInput, LoadInputCodec, LoadInputEvents>;

// The command receive step with its cost measured; the packets it takes are counted first,
// outside the measured part.
class TimedCommandReceiveSystem : public LoadCommandReceiveSystem {
public:
    void OnUpdate() override;
};

// Every system of the load run's worlds: the engine's, the netcode's and the ones above.
const SystemRegistry& LoadRunRegistry();

}  // namespace bm::loadrun
