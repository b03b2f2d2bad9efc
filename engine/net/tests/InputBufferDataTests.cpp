// The input command ring: storing, lookup by tick and the event-count arithmetic across loss.
#include "engine/net/InputBufferData.h"
#include "engine/net/tests/TestInput.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace bm {
namespace {

using testing_net::TestInput;
using testing_net::TestInputEvents;
using Ring = std::array<InputBufferData<TestInput>, 4>;

TestInput WithIndex(int32_t index) {
    TestInput t;
    t.index = index;
    return t;
}

TEST(InputBufferDataTest, SlotsFillInOrderThenTheOldestIsReplaced) {
    Ring ring{};
    for (uint32_t t = 10; t < 14; ++t) ASSERT_TRUE(AddCommandData<TestInput>(ring, NetworkTick(t), WithIndex(static_cast<int32_t>(t))));
    EXPECT_EQ(ring[0].Tick, NetworkTick(10));
    EXPECT_EQ(ring[3].Tick, NetworkTick(13));

    // Same tick replaces in place; a new tick takes the oldest slot; one older than all is dropped.
    ASSERT_TRUE(AddCommandData<TestInput>(ring, NetworkTick(12), WithIndex(99)));
    EXPECT_EQ(ring[2].InternalInput.index, 99);
    ASSERT_TRUE(AddCommandData<TestInput>(ring, NetworkTick(14), WithIndex(14)));
    EXPECT_EQ(ring[0].Tick, NetworkTick(14));
    EXPECT_FALSE(AddCommandData<TestInput>(ring, NetworkTick(5), WithIndex(5)));
    EXPECT_FALSE(AddCommandData<TestInput>(ring, NetworkTick(), WithIndex(5)));
}

TEST(InputBufferDataTest, GetDataAtTickReturnsTheNewestAtOrBefore) {
    Ring ring{};
    AddCommandData<TestInput>(ring, NetworkTick(20), WithIndex(20));
    AddCommandData<TestInput>(ring, NetworkTick(22), WithIndex(22));
    AddCommandData<TestInput>(ring, NetworkTick(21), WithIndex(21));
    struct Case {
        uint32_t tick;
        bool found;
        uint32_t at;
    };
    for (const Case c : {Case{19, false, 0}, Case{20, true, 20}, Case{21, true, 21}, Case{22, true, 22}, Case{40, true, 22}}) {
        InputBufferData<TestInput> out;
        ASSERT_EQ(GetDataAtTick<TestInput>(ring, NetworkTick(c.tick), out), c.found) << c.tick;
        if (c.found) {
            EXPECT_EQ(out.Tick, NetworkTick(c.at));
        }
    }
}

TEST(InputBufferDataTest, InputForTickIsTheCommandOfTheTickLessTheOneBefore) {
    // Rings filled out of order with gaps and replaced ticks, near the start of the count and
    // across its wrap; the tick's input is its newest command at or before it, less the counts
    // of the newest at or before the tick before (or with no presses when the tick is missing).
    std::mt19937 random(11);
    for (const uint32_t base : {100u, NetworkTick::IndexMask - 10}) {
        for (int trial = 0; trial < 300; ++trial) {
            std::array<InputBufferData<TestInput>, 8> ring{};
            for (int k = 0; k < 12; ++k) {
                TestInput in = WithIndex(k);
                in.jump.Count = static_cast<uint32_t>(random() % 6);
                AddCommandData<TestInput>(ring, NetworkTick(base + static_cast<uint32_t>(random() % 24)), in);
            }
            for (uint32_t t = base - 2; t != base + 28; ++t) {
                const NetworkTick tick(t);
                InputBufferData<TestInput> current, previous;
                const bool found = GetDataAtTick<TestInput>(ring, tick, current);
                TestInput expected = current.InternalInput;
                if (found && current.Tick != tick) {
                    expected.jump.Count = 0;
                } else if (found && GetDataAtTick<TestInput>(ring, tick - 1, previous)) {
                    expected.jump.Count -= previous.InternalInput.jump.Count;
                }
                TestInput got;
                ASSERT_EQ((GetInputForTick<TestInputEvents, TestInput>(ring, tick, got)), found) << t;
                if (found) {
                    ASSERT_EQ(got, expected) << t;
                }
                // Starting from any slot (or a hint out of range) changes nothing.
                uint8_t hint = static_cast<uint8_t>(random() % 12);
                TestInput near;
                ASSERT_EQ((GetInputForTickNear<TestInputEvents, TestInput>(ring, tick, near, hint)), found) << t;
                if (found) {
                    ASSERT_EQ(near, expected) << t;
                    ASSERT_EQ(ring[hint].Tick, current.Tick) << t;
                }
            }
        }
    }
}

TEST(InputBufferDataTest, PressesSurviveATickThatNeverArrives) {
    // Client: one press at tick 2 and one at 3; stored counts accumulate.
    std::array<InputBufferData<TestInput>, 8> client{};
    const uint32_t presses[] = {0, 0, 1, 1, 0};
    for (uint32_t t = 0; t < 5; ++t) {
        TestInput in;
        in.jump.Count = presses[t];
        StoreInputForTick<TestInputEvents, TestInput>(client, NetworkTick(t + 1), in);
    }
    InputBufferData<TestInput> stored;
    GetDataAtTick<TestInput>(client, NetworkTick(5), stored);
    EXPECT_EQ(stored.InternalInput.jump.Count, 2u);

    // Server: tick 3 (the first press) is lost; tick 4 brings both.
    std::array<InputBufferData<TestInput>, 8> server{};
    for (uint32_t t : {1u, 2u, 4u, 5u}) {
        InputBufferData<TestInput> c;
        GetDataAtTick<TestInput>(client, NetworkTick(t), c);
        AddCommandData<TestInput>(server, c.Tick, c.InternalInput);
    }
    uint32_t total = 0;
    for (uint32_t t = 1; t <= 5; ++t) {
        TestInput in;
        ASSERT_TRUE((GetInputForTick<TestInputEvents, TestInput>(server, NetworkTick(t), in)));
        total += in.jump.Count;
        if (t == 3) {
            EXPECT_EQ(in.jump.Count, 0u);  // the repeat of tick 2 presses nothing
        }
    }
    EXPECT_EQ(total, 2u);
}

}  // namespace
}  // namespace bm
