// Server receive cost per input command: decoding one command packet per connection (four
// redundant ticks, the newest plain, the rest delta-coded) and storing it in that connection's
// ring, for many connections per server tick.
#include "engine/net/CommandReceiveStore.h"
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferData.h"
#include "engine/net/InputEvent.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

// The size and mix of the game's command: 5 floats, 5 event counts, 10 bools, 1 int.
struct Input {
    std::array<float, 5> axes{};
    std::array<bm::InputEvent, 5> events{};
    std::array<bool, 10> flags{};
    int32_t index = 0;
};

// The two overloads without a baseline code a command in full, the two taking b code it against
// that other command. Each Deserialize has to read the same fields in the same order and encoding
// as its Serialize, because nothing written marks where a field begins.
struct Codec {
    static void Serialize(bm::DataStreamWriter& w, const bm::CommandSerializerState&, const Input& c) {
        for (float a : c.axes) w.WriteFloat(a);
        for (auto e : c.events) w.WriteUInt(e.Count);
        for (bool f : c.flags) w.WriteUInt(f ? 1u : 0u);
        w.WriteInt(c.index);
    }
    static void Deserialize(bm::DataStreamReader& r, const bm::CommandSerializerState&, Input& c) {
        for (float& a : c.axes) a = r.ReadFloat();
        for (auto& e : c.events) e.Count = r.ReadUInt();
        for (bool& f : c.flags) f = r.ReadUInt() != 0;
        c.index = r.ReadInt();
    }
    static void Serialize(bm::DataStreamWriter& w, const bm::CommandSerializerState&, const Input& c, const Input& b,
                          const bm::StreamCompressionModel& m) {
        for (size_t i = 0; i < c.axes.size(); ++i) w.WritePackedFloatDelta(c.axes[i], b.axes[i], m);
        for (size_t i = 0; i < c.events.size(); ++i) w.WritePackedUIntDelta(c.events[i].Count, b.events[i].Count, m);
        // Flags are packed but not delta-coded, so b plays no part here and the matching read
        // needs only the model.
        for (bool f : c.flags) w.WritePackedUInt(f ? 1u : 0u, m);
        w.WritePackedIntDelta(c.index, b.index, m);
    }
    static void Deserialize(bm::DataStreamReader& r, const bm::CommandSerializerState&, Input& c, const Input& b,
                            const bm::StreamCompressionModel& m) {
        for (size_t i = 0; i < c.axes.size(); ++i) c.axes[i] = r.ReadPackedFloatDelta(b.axes[i], m);
        for (size_t i = 0; i < c.events.size(); ++i) c.events[i].Count = r.ReadPackedUIntDelta(b.events[i].Count, m);
        for (bool& f : c.flags) f = r.ReadPackedUInt(m) != 0;
        c.index = r.ReadPackedIntDelta(b.index, m);
    }
};

void BM_ServerReceivePerCommand(benchmark::State& state) {
    const auto connections = static_cast<size_t>(state.range(0));
    std::vector<std::vector<uint8_t>> packets(connections);
    for (size_t c = 0; c < connections; ++c) {
        std::array<bm::TickedCommand<Input>, 4> history;
        for (uint32_t i = 0; i < 4; ++i) {
            // Newest first: ticks 1000, 999, 998 and 997 carry press counts 3, 2, 1 and 0.
            // Neighbours therefore differ by one in events[0], which gives the delta coder
            // something to encode in every step.
            history[i].tick = bm::NetworkTick(1000 - i);
            history[i].input.axes[0] = 0.5f;
            history[i].input.index = static_cast<int32_t>(c);
            history[i].input.events[0].Count = 3 - i;
        }
        std::array<uint8_t, 1200> buffer;
        bm::DataStreamWriter w(buffer);
        bm::WriteCommandStream<Input, Codec>(w, bm::NetworkTick(990), 2, history);
        // The bytes are copied out because the buffer ends with this pass of the loop. Building
        // packets here, ahead of the timed loop, keeps encoding out of the result.
        packets[c].assign(w.AsSpan().begin(), w.AsSpan().end());
    }
    // The rings live through all iterations while the packets stay the same, so from the second
    // iteration on the same four ticks are stored again.
    std::vector<std::array<bm::InputBufferData<Input>, bm::InputBufferCapacity>> rings(connections);
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t c = 0; c < connections; ++c) {
            bm::CommandStreamHeader header;
            std::array<bm::TickedCommand<Input>, bm::CommandStreamHeader::MaxCommands> commands;
            // Only the first n entries of commands are stored, n being what the reader returned.
            const int n = bm::ReadCommandStream<Input, Codec>(packets[c], header, commands);
            for (int i = 0; i < n; ++i) bm::AddCommandData<Input>(rings[c], commands[i].tick, commands[i].input);
            bytes += packets[c].size();
        }
        // Makes the compiler treat the ring writes as visible, so it can't drop the stores that
        // nothing reads afterwards.
        benchmark::ClobberMemory();
    }
    // One item is one packet, whatever number of commands it holds: 50 iterations at Arg(100)
    // count as 5,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * connections));
    state.counters["bytes_per_packet"] = static_cast<double>(packets[0].size());
    // Rate and invert together turn the packet count into time per packet: 100,000 packets in 2 s
    // show as 20 us.
    state.counters["time_per_packet"] = benchmark::Counter(static_cast<double>(state.iterations() * connections),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::kIs1000);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ServerReceivePerCommand)->Arg(100)->Arg(1000);

// Storing a packet's commands as a playing server does, tick after tick: the rings are full, each
// packet brings one new tick and repeats the three before it. Arg 0 stores them one by one through
// AddCommandData, arg 1 in one pass (StoreReceivedCommands); 1,000 connections.
void BM_ServerStorePerPacket(benchmark::State& state) {
    const bool onePass = state.range(0) != 0;
    constexpr size_t kConnections = 1000;
    std::vector<std::array<bm::InputBufferData<Input>, bm::InputBufferCapacity>> rings(kConnections);
    uint32_t tick = 1000;
    // The index depends only on the connection and the command's own tick, so a tick repeated in a
    // later packet carries the same input. For c = 0, tick 1002 holds 1002 both as the newest of
    // one packet and as the second of the next.
    const auto packetAt = [](uint32_t newest, size_t c) {
        std::array<bm::TickedCommand<Input>, 4> commands;
        for (uint32_t i = 0; i < 4; ++i) {
            commands[i].tick = bm::NetworkTick(newest - i);
            commands[i].input.axes[0] = 0.5f;
            commands[i].input.index = static_cast<int32_t>(c + newest - i);
        }
        return commands;
    };
    // Untimed filling: InputBufferCapacity + 4 packets per connection, each one tick further on,
    // bring more distinct ticks than a ring has slots. The timed loop carries on from the tick
    // reached here.
    for (; tick < 1000 + bm::InputBufferCapacity + 4; ++tick)
        for (size_t c = 0; c < kConnections; ++c)
            for (const auto& command : packetAt(tick + 2, c)) bm::AddCommandData<Input>(rings[c], command.tick, command.input);
    // An empty hook given to both ways of storing, so that neither is spared the step.
    const auto keep = [](Input&) {};
    for (auto _ : state) {
        const bm::NetworkTick now(tick);
        for (size_t c = 0; c < kConnections; ++c) {
            // Building the packet is inside the timed loop, so its cost is part of both results
            // alike.
            auto commands = packetAt(tick + 2, c);
            if (onePass) {
                bm::StoreReceivedCommands<Input>(rings[c], std::span<bm::TickedCommand<Input>>(commands), now, keep);
            } else {
                for (auto& command : commands) {
                    const int32_t ahead = command.tick.TicksSince(now);
                    // The newest tick is now + 2, so the four commands lie 2, 1, 0 and -1 ticks
                    // ahead and the last one is skipped in every packet.
                    if (ahead < 0 || ahead > static_cast<int32_t>(bm::InputBufferCapacity)) continue;
                    keep(command.input);
                    bm::AddCommandData<Input>(rings[c], command.tick, command.input);
                }
            }
        }
        // Moving on by one tick makes the next packet hold one new command and three repeats.
        ++tick;
        benchmark::ClobberMemory();
    }
    state.counters["time_per_packet"] = benchmark::Counter(static_cast<double>(state.iterations() * kConnections),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ServerStorePerPacket)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
