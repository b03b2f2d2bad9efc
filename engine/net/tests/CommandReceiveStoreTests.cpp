// Storing a received packet's commands in one go leaves a target's ring slot for slot as storing
// them one by one through AddCommandData does, whatever the ring held and the packet carried.
#include "engine/net/CommandReceiveStore.h"
#include "engine/net/tests/TestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bm {
namespace {

using testing_net::ClampMove;
using testing_net::TestInput;
using Ring = std::vector<InputBufferData<TestInput>>;

// The receive as it stored a packet before: filter, sanitise, store, command by command.
void StoreOneByOne(Ring& ring, std::vector<TickedCommand<TestInput>> commands, NetworkTick tick) {
    for (TickedCommand<TestInput>& command : commands) {
        const int32_t ahead = command.tick.TicksSince(tick);
        if (ahead < 0 || ahead > static_cast<int32_t>(InputBufferCapacity)) continue;
        ClampMove{}(command.input);
        AddCommandData<TestInput>(ring, command.tick, command.input);
    }
}

bool SameRing(const Ring& a, const Ring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Tick != b[i].Tick || !(a[i].InternalInput == b[i].InternalInput)) return false;
    return true;
}

struct Shape {
    const char* name;
    uint32_t base;      // the server tick's index
    int filled;         // commands put in the ring beforehand (more than it holds: it is full)
    int ringAhead;      // their ticks fall in base + ringAhead - spread / 2 .. base + ringAhead + spread / 2
    int spread;
    int newestAhead;    // the packets' newest tick, ahead of base by up to this
    int maxGap;         // largest tick distance between a packet's commands
};

// Rings empty, part-filled and full, ticks near the index wrap, packets repeating what is held,
// carrying gaps (lost packets), late ticks, ticks too far ahead, and ticks older than a full ring.
TEST(CommandReceiveStoreTest, OnePassStoreLeavesTheRingAsAddCommandDataDoes) {
    const Shape shapes[] = {
        {"empty ring", 1000, 0, 0, 8, 4, 1},
        {"part-filled", 1000, 20, 0, 40, 6, 2},
        {"full, steady", 1000, 200, 0, 70, 4, 1},
        {"full, lossy", 1000, 200, 0, 70, 8, 5},
        {"full, far and late ticks", 1000, 300, 0, 200, 90, 40},
        {"full, all newer than the packets", 1000, 300, 40, 50, 30, 3},
        {"at the index wrap", NetworkTick::IndexMask - 3, 150, 0, 60, 8, 3},
    };
    int wrote = 0, dropped = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::mt19937 random(7);
        const auto below = [&](int bound) { return static_cast<uint32_t>(random() % static_cast<uint32_t>(bound)); };
        for (int trial = 0; trial < 400; ++trial) {
            const auto near = [&](int spread) {
                const int offset = shape.ringAhead + static_cast<int>(below(spread + 1)) - spread / 2;
                return NetworkTick(shape.base + static_cast<uint32_t>(offset));
            };
            Ring ring(InputBufferCapacity);
            for (int k = 0; k < shape.filled; ++k) {
                TestInput in;
                in.index = k;
                AddCommandData<TestInput>(ring, near(shape.spread), in);
            }
            // A few packets in a row, as one update can hold.
            const NetworkTick tick(shape.base);
            Ring expected = ring;
            Ring actual = ring;
            for (int packet = 0; packet < 3; ++packet) {
                std::vector<TickedCommand<TestInput>> commands(1 + below(CommandStreamHeader::MaxCommands));
                commands[0].tick = tick + below(shape.newestAhead + 1) - 2;
                for (size_t i = 1; i < commands.size(); ++i) commands[i].tick = commands[i - 1].tick - (1 + below(shape.maxGap));
                for (size_t i = 0; i < commands.size(); ++i) {
                    commands[i].input.index = trial * 100 + packet * 10 + static_cast<int32_t>(i);
                    commands[i].input.move = static_cast<float>(below(5)) - 2.0f;
                    commands[i].input.jump.Count = below(3);
                }
                const Ring before = expected;
                StoreOneByOne(expected, commands, tick);
                StoreReceivedCommands<TestInput>(actual, std::span<TickedCommand<TestInput>>(commands), tick, ClampMove{});
                ASSERT_TRUE(SameRing(expected, actual)) << "trial " << trial << ", packet " << packet;
                (SameRing(before, expected) ? dropped : wrote) += 1;
            }
        }
    }
    // Not vacuous: packets that changed rings and packets that changed nothing (late or too old).
    EXPECT_GT(wrote, 1000);
    EXPECT_GT(dropped, 20);

    // A packet's new tick takes the oldest slot, which held an older command of the same packet:
    // that one is then older than the whole ring and dropped.
    Ring expected(InputBufferCapacity);
    for (uint32_t t = 0; t < InputBufferCapacity; ++t) {
        expected[t].Tick = NetworkTick(100 + t);
        expected[t].InternalInput.index = static_cast<int32_t>(t);
    }
    Ring actual = expected;
    std::vector<TickedCommand<TestInput>> commands(2);
    commands[0].tick = NetworkTick(100 + InputBufferCapacity);
    commands[0].input.index = 1000;
    commands[1].tick = NetworkTick(100);
    commands[1].input.index = 1001;
    StoreOneByOne(expected, commands, NetworkTick(100));
    StoreReceivedCommands<TestInput>(actual, std::span<TickedCommand<TestInput>>(commands), NetworkTick(100), ClampMove{});
    EXPECT_TRUE(SameRing(expected, actual));
    EXPECT_EQ(actual[0].Tick, NetworkTick(100 + InputBufferCapacity));
    EXPECT_EQ(actual[0].InternalInput.index, 1000);
}

}  // namespace
}  // namespace bm
