// The wrapped look sums and their inverse, and the two-tick fetch from a command buffer.
#include "game/player/NetworkInputUtilities.h"
#include "game/player/ThirdPersonPlayerInputs.h"

#include <gtest/gtest.h>

#include <array>

namespace game {
namespace {

// The sum is a remainder, not a shift into a positive range: 990 + 30 = 1020 leaves 20, while 10 -
// 30 stays at -20 and does not become 980. Landing exactly on 1000 gives 0.
TEST(NetworkInputUtilities, LookSumsWrapAtTheWrapValueAndTheDeltaUndoesOneWrap) {
    struct Case {
        float previous, added, sum;
    };
    // Worked values with the local input's wrap value; the remainder keeps the dividend's sign.
    for (const Case c : {Case{990, 30, 20}, Case{10, -30, -20}, Case{-990, -30, -20}, Case{0, 1000, 0}, Case{400, 50, 450}}) {
        SCOPED_TRACE(testing::Message() << c.previous << " + " << c.added);
        float value = c.previous;
        NetworkInputUtilities::AddInputDelta(value, c.added, 1000.0f);
        EXPECT_FLOAT_EQ(value, c.sum);
    }
    // The newer sum comes first. 20 - 990 = -970 is more than half the wrap value away, so 1000 is
    // added and the delta is 30. The next line, -20 - 10 = -30, needs no correction.
    EXPECT_FLOAT_EQ(NetworkInputUtilities::GetInputDelta(20, 990, 1000), 30);
    EXPECT_FLOAT_EQ(NetworkInputUtilities::GetInputDelta(-20, 10, 1000), -30);
    EXPECT_FLOAT_EQ(NetworkInputUtilities::GetInputDelta(990, 20, 1000), -30);
    // Exactly half the wrap value is not a wrap.
    EXPECT_FLOAT_EQ(NetworkInputUtilities::GetInputDelta(500, 0, 1000), 500);
}

TEST(NetworkInputUtilities, TwoTickInputsAreTheNewestAtOrBeforeEachTickElseZero) {
    std::array<bm::InputBufferData<ThirdPersonPlayerInputs>, 4> ring{};
    const bm::NetworkTick ten(10), eleven(11);
    ThirdPersonPlayerInputs current, previous;
    // Starts as something other than zero, so the check shows that a tick without input is written
    // as zero and not left alone.
    current.MoveInput = {1, 1};
    NetworkInputUtilities::GetCurrentAndPreviousTickInputs<ThirdPersonPlayerInputs>(ring, eleven, ten, current, previous);
    EXPECT_EQ(current.MoveInput, bm::float2(0.0f));
    EXPECT_EQ(previous.MoveInput, bm::float2(0.0f));

    // Only ticks 9 and 11 are filled in. Tick 11 is found exactly, tick 10 falls back to 9, and
    // the two untouched slots must not be chosen.
    ring[0].Tick = bm::NetworkTick(9);
    ring[0].InternalInput.MoveInput = {0, 1};
    ring[1].Tick = eleven;
    ring[1].InternalInput.MoveInput = {1, 0};
    NetworkInputUtilities::GetCurrentAndPreviousTickInputs<ThirdPersonPlayerInputs>(ring, eleven, ten, current, previous);
    EXPECT_EQ(current.MoveInput, bm::float2(1, 0));
    EXPECT_EQ(previous.MoveInput, bm::float2(0, 1));

    // The previous tick is one before the server tick, here 9 for 10.
    bm::NetworkTime time;
    time.ServerTick = ten;
    bm::NetworkTick now, before;
    NetworkInputUtilities::GetCurrentAndPreviousTick(time, now, before);
    EXPECT_EQ(now, ten);
    EXPECT_EQ(before, bm::NetworkTick(9));
}

}  // namespace
}  // namespace game
