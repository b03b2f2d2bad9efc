// The transport-only load run's input codec, its stand-in systems and the server's receive probes.
#include "bench/net/LoadRunSynthetic.h"

#include "engine/ecs/EcsRegistration.h"
#include "engine/net/NetSystems.h"
#include "engine/net/NetworkStreamConnection.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "engine/net/RpcCommandRequestSystem.h"

#include <cmath>

namespace bm::loadrun {

// Fields go out in the order axes, events, flags, index, with no tags or lengths between them, so
// the matching Deserialize must read the same types in the same order. A change to one of the four
// methods needs the same change in its partner.
void LoadInputCodec::Serialize(DataStreamWriter& w, const CommandSerializerState&, const LoadInput& c) {
    for (float a : c.axes) w.WriteFloat(a);
    for (const InputEvent& e : c.events) w.WriteUInt(e.Count);
    for (bool f : c.flags) w.WriteUInt(f ? 1u : 0u);
    w.WriteInt(c.index);
}

void LoadInputCodec::Deserialize(DataStreamReader& r, const CommandSerializerState&, LoadInput& c) {
    for (float& a : c.axes) a = r.ReadFloat();
    for (InputEvent& e : c.events) e.Count = r.ReadUInt();
    // A flag travels as a whole unsigned integer; any nonzero value reads back as true.
    for (bool& f : c.flags) f = r.ReadUInt() != 0;
    c.index = r.ReadInt();
}

// Delta form: axes, event counts and index are coded against baseline b, so the reader must hold
// the same b and the same model. With a count of 7 on a baseline of 6, a reader using 5 would not
// get 7 back.
void LoadInputCodec::Serialize(DataStreamWriter& w, const CommandSerializerState&, const LoadInput& c,
                               const LoadInput& b, const StreamCompressionModel& m) {
    for (size_t i = 0; i < 5; ++i) w.WritePackedFloatDelta(c.axes[i], b.axes[i], m);
    for (size_t i = 0; i < 5; ++i) w.WritePackedUIntDelta(c.events[i].Count, b.events[i].Count, m);
    // Flags are packed by value and ignore the baseline, and the reader below does likewise.
    for (bool f : c.flags) w.WritePackedUInt(f ? 1u : 0u, m);
    w.WritePackedIntDelta(c.index, b.index, m);
}

void LoadInputCodec::Deserialize(DataStreamReader& r, const CommandSerializerState&, LoadInput& c,
                                 const LoadInput& b, const StreamCompressionModel& m) {
    for (size_t i = 0; i < 5; ++i) c.axes[i] = r.ReadPackedFloatDelta(b.axes[i], m);
    for (size_t i = 0; i < 5; ++i) c.events[i].Count = r.ReadPackedUIntDelta(b.events[i].Count, m);
    for (bool& f : c.flags) f = r.ReadPackedUInt(m) != 0;
    c.index = r.ReadPackedIntDelta(b.index, m);
}

// Looks only at the header, so a packet whose commands are damaged further on can still yield a
// tick. Gives nullopt for a short packet, another message type, a failed read or an invalid tick.
std::optional<NetworkTick> NewestCommandTick(std::span<const uint8_t> packet) {
    // The size test must come first, since packet[0] may not be read on an empty span.
    if (packet.size() < CommandStreamHeader::Size || packet[0] != static_cast<uint8_t>(NetworkMessageType::Commands))
        return std::nullopt;
    DataStreamReader reader(packet);
    // These four reads discard their values; they only move the reader up to the newest tick, so
    // their widths and order must follow the header layout.
    reader.ReadByte();    // type
    reader.ReadUInt();    // acknowledged server tick
    reader.ReadUShort();  // interpolation delay
    reader.ReadByte();    // command count
    const NetworkTick newest = NetworkTick::FromSerialized(reader.ReadUInt());
    if (reader.HasFailedReads() || !newest.IsValid()) return std::nullopt;
    return newest;
}

void GoInGameSystem::OnCreate() {
    // Leaving out connections already in game means each one is picked up once: OnUpdate adds the
    // tag that removes it from this query.
    joining_ = GetEntityQuery(QueryDesc().WithAll<NetworkStreamConnection, NetworkId>().WithNone<NetworkStreamInGame>());
    RequireForUpdate(joining_);
}

void GoInGameSystem::OnUpdate() {
    World& world = GetWorld();
    for (const Entity connection : joining_.ToEntityArray()) {
        const Entity player = world.CreateEntity();
        world.AddComponent(player, LoadInput{});
        world.AddBuffer<InputBufferData<LoadInput>>(player);
        // Ties the connection to the entity that holds its input and command buffer, before the
        // connection is marked in game.
        world.SetComponent(connection, CommandTarget{player});
        world.AddComponent<NetworkStreamInGame>(connection);
    }
}

void VaryInputSystem::OnCreate() {
    inputs_ = Query<LoadInput>();
    RequireForUpdate(inputs_);
}

void VaryInputSystem::OnUpdate() {
    World& world = GetWorld();
    const double t = world.Time().ElapsedTime;
    // Frames come from elapsed time, not from counting updates, so two updates within the same
    // sixtieth of a second produce the same frame and the same events.
    const auto frame = static_cast<int32_t>(t * 60.0);
    // Built anew on each update, so an event set in one frame does not carry over to the next. At
    // t = 1.5 the frame is 90: both events are set, flags[0] is true (90 / 20 = 4, even) and
    // flags[3] is false (90 / 90 = 1, odd).
    LoadInput input;
    for (size_t i = 0; i < 5; ++i) input.axes[i] = static_cast<float>(std::sin(t * (1.0 + static_cast<double>(i))));
    if (frame % 30 == 0) input.events[0].Set();
    if (frame % 45 == 0) input.events[1].Set();
    input.flags[0] = (frame / 20) % 2 == 0;
    input.flags[3] = (frame / 90) % 2 == 0;
    input.index = frame;
    for (const Entity e : inputs_.ToEntityArray()) world.SetComponent(e, input);
}

// Keeps the low 32 bits, which wrap after about 71 minutes. Use it only for differences between
// two readings in the same process, not as an absolute time.
uint32_t SteadyMicros() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void PingEchoSystem::OnCreate() {
    received_ = Query<const PingRpc, const ReceiveRpcCommandRequest>();
    RequireForUpdate(received_);
}

void PingEchoSystem::OnUpdate() {
    World& world = GetWorld();
    for (const Entity e : received_.ToEntityArray()) {
        const Entity reply = world.CreateEntity();
        // The timestamp goes back unchanged, so the client subtracts its own clock reading and the
        // two processes need no common clock.
        world.AddComponent(reply, world.GetComponent<PingRpc>(e));
        world.AddComponent(reply, SendRpcCommandRequest{world.GetComponent<ReceiveRpcCommandRequest>(e).SourceConnection});
        // Without this the request would still match the query and be echoed again on the next
        // update.
        world.DestroyEntity(e);
    }
}

void PingClientSystem::OnCreate() {
    inGame_ = Query<const NetworkStreamConnection, const NetworkStreamInGame>();
    received_ = Query<const PingRpc, const ReceiveRpcCommandRequest>();
    RequireForUpdate(inGame_);
}

void PingClientSystem::OnUpdate() {
    World& world = GetWorld();
    ClientProbe probe;
    world.TryGetSingleton(probe);
    for (const Entity e : received_.ToEntityArray()) {
        // Unsigned subtraction stays right across one wrap: sent at 4294967290 and received at 10
        // gives 16 microseconds, stored as 0.016 ms.
        const uint32_t elapsed = SteadyMicros() - world.GetComponent<PingRpc>(e).SentMicros;
        // Replies that arrive outside the sampling window are dropped, but their entities are
        // still destroyed below.
        if (probe.Stats != nullptr && probe.Stats->sampling) probe.Stats->echoRttMs.push_back(static_cast<float>(elapsed) / 1000.0f);
        world.DestroyEntity(e);
    }
    const double now = world.Time().ElapsedTime;
    // Worlds of one process start pinging at different moments, so pings do not come in bursts.
    if (nextPingAt_ < 0) nextPingAt_ = now + IntervalSeconds * static_cast<double>(SteadyMicros() % 1000) / 1000.0;
    if (now < nextPingAt_) return;
    // Advances from the planned time, not from now, so late updates do not stretch the interval.
    // After a stall, one ping goes out per update until the schedule catches up.
    nextPingAt_ += IntervalSeconds;
    const Entity ping = world.CreateEntity();
    world.AddComponent(ping, PingRpc{SteadyMicros()});
    world.AddComponent(ping, SendRpcCommandRequest{});
}

namespace {
// Folds a world without the probe and a probe without stats into one null result for the callers
// to test.
ServerReceiveStats* StatsOf(World& world) {
    ReceiveProbe probe;
    return world.TryGetSingleton(probe) ? probe.Stats : nullptr;
}

double SecondsSince(ServerReceiveStats::Clock::time_point start) {
    return std::chrono::duration<double>(ServerReceiveStats::Clock::now() - start).count();
}
}  // namespace

// Stamps the time even when not recording, so the end probe has a fresh start if recording is
// switched on in between. It has to run before ReceiveProbeEndSystem in the same update.
void ReceiveProbeStartSystem::OnUpdate() {
    if (ServerReceiveStats* stats = StatsOf(GetWorld())) stats->receiveStartedAt = ServerReceiveStats::Clock::now();
}

void ReceiveProbeEndSystem::OnUpdate() {
    ServerReceiveStats* stats = StatsOf(GetWorld());
    if (stats != nullptr && stats->recording) stats->receiveSeconds += SecondsSince(stats->receiveStartedAt);
}

// Wraps the ordinary command receive with counting and timing.
void TimedCommandReceiveSystem::OnUpdate() {
    ServerReceiveStats* stats = StatsOf(GetWorld());
    NetworkStreamDriver driver;
    if (stats == nullptr || !GetWorld().TryGetSingleton(driver) || driver.Stream == nullptr) {
        // Commands must still be received when there is nothing to measure into.
        LoadCommandReceiveSystem::OnUpdate();
        return;
    }
    uint64_t packets = 0;
    // Counting is done before the clock starts, so its cost stays out of commandSeconds. Of three
    // packets with one unreadable header, packets grows by 3 but CountWindowPacket is called
    // twice, whether or not recording is on.
    driver.Stream->ForEachConnected([&](NetworkStream::Connection& c) {
        packets += c.commandPackets.size();
        for (const auto& packet : c.commandPackets) {
            const auto tick = NewestCommandTick(packet);
            if (tick) stats->CountWindowPacket(*tick);
        }
    });
    const auto start = ServerReceiveStats::Clock::now();
    LoadCommandReceiveSystem::OnUpdate();
    if (stats->recording) {
        stats->commandSeconds += SecondsSince(start);
        stats->commandPackets += packets;
    }
}

const SystemRegistry& LoadRunRegistry() {
    // Built once on first use and kept until the program ends, so callers may hold the reference.
    static const SystemRegistry registry = [] {
        SystemRegistry r;
        RegisterEcsSystems(r);
        RegisterNetSystems(r);
        r.Add<CommandSendSystem<LoadInput, LoadInputCodec, LoadInputEvents>>()
            .Add<TimedCommandReceiveSystem>()
            .Add<CommandCompareSystem<LoadInput>>()
            .Add<RpcCommandRequestSystem<PingRpc, PingRpcSerializer>>()
            .Add<GoInGameSystem>()
            .Add<PingEchoSystem>()
            .Add<PingClientSystem>()
            .Add<VaryInputSystem>()
            .Add<ReceiveProbeStartSystem>()
            .Add<ReceiveProbeEndSystem>();
        return r;
    }();
    return registry;
}

}  // namespace bm::loadrun
