// The player's input command: the plain and delta forms, the press-count arithmetic, the compare
// rule of the unique-input-tick map, and the server's sanitising of what a peer sends.
#include "engine/ecs/EcsRegistration.h"
#include "engine/net/NetSystems.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataCompareCommandSystem.h"
#include "game/wire/WireFormatSystems.h"
#include "game/wire/tests/WireLoopbackTest.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace game {
namespace {

using Serializer = ThirdPersonPlayerInputsInputBufferDataSerializer;
using Events = ThirdPersonPlayerInputsEventHelper;
using Slot = bm::InputBufferData<ThirdPersonPlayerInputs>;

// Builds the input that every test here starts from. The counts 6, 9, 10 and 20 differ from one
// another, so a serializer that swapped two of them would fail the comparison. GrenadeReleased
// sits two below the top of uint32, and DanceIndex is negative to exercise the sign. Fields left
// unset, such as IsClimbing, keep their defaults.
ThirdPersonPlayerInputs Sample() {
    ThirdPersonPlayerInputs in;
    in.MoveInput = {0.5f, -0.75f};
    in.CameraLookInput = {2.0f, 0.25f};
    in.CameraZoomInput = -3.0f;
    in.JumpPressed.Count = 6;
    in.ClimbPressed = true;
    in.ShootPressed.Count = 9;
    in.ShootReleased.Count = 10;
    in.AimPressed = true;
    in.SprintHeld = true;
    in.DanceHeld = true;
    in.DanceIndex = -17;
    in.ReloadPressed = true;
    in.GrenadePressed.Count = 20;
    in.GrenadeReleased.Count = 0xfffffffeu;
    return in;
}

// Returns only the bytes actually written, cut from a scratch buffer of 128. The plain form needs
// 21 values of 4 bytes, or 84, so the writer has room to spare.
std::vector<uint8_t> Plain(const ThirdPersonPlayerInputs& in) {
    std::vector<uint8_t> buffer(128);
    bm::DataStreamWriter writer(buffer);
    Serializer::Serialize(writer, {}, in);
    const auto s = writer.AsSpan();
    return {s.begin(), s.end()};
}

TEST(WireInputCommand, PlainFormIsTheTwentyOneValuesLittleEndian) {
    // The order here is the wire order: five floats by bit pattern, then counts, flags and the
    // dance index, each widened to 32 bits. Inserting or reordering a field in the serializer
    // shifts everything after it and must be matched here.
    const uint32_t values[21] = {std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(-0.75f),
                                 std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(0.25f),
                                 std::bit_cast<uint32_t>(-3.0f), 6, 1, 0, 9, 10, 1, 0, 1, 0, 0, 1,
                                 static_cast<uint32_t>(-17), 0, 1, 20, 0xfffffffeu};
    std::vector<uint8_t> expected;
    for (const uint32_t v : values)
        for (int b = 0; b < 4; ++b) expected.push_back(static_cast<uint8_t>(v >> (8 * b)));

    const std::vector<uint8_t> bytes = Plain(Sample());
    ASSERT_EQ(bytes.size(), Serializer::PlainSize);
    EXPECT_EQ(bytes, expected);

    // Back again; a flag sent as 2 still reads as set.
    std::vector<uint8_t> withTwo = bytes;
    // Value 7 starts at byte 28, and little-endian order makes that its low byte, so the whole
    // value reads as 2.
    withTwo[4 * 7] = 2;  // IsClimbing
    bm::DataStreamReader reader(withTwo);
    ThirdPersonPlayerInputs back;
    Serializer::Deserialize(reader, {}, back);
    ASSERT_FALSE(reader.HasFailedReads());
    // Nothing may be left over: the reader has to consume exactly what the writer produced.
    EXPECT_EQ(reader.RemainingBits(), 0u);
    EXPECT_TRUE(back.IsClimbing);
    // Sample() leaves this flag clear, so undoing the altered byte lets the comparison cover all
    // the other fields.
    back.IsClimbing = false;
    EXPECT_TRUE(Serializer::Equal(back, Sample()));
}

TEST(WireInputCommand, DeltaFormRoundTripsAndCostsOneBitPerUnchangedFloat) {
    const auto& model = bm::StreamCompressionModel::Default();
    const ThirdPersonPlayerInputs baseline = Sample();
    ThirdPersonPlayerInputs changed = baseline;
    // One change of each kind: a float, a count (9 to 12), a flag, and an index that goes from
    // negative to positive.
    changed.MoveInput.y = 0.75f;
    changed.ShootPressed.Count += 3;
    changed.CrouchHeld = true;
    changed.DanceIndex = 4;

    for (const ThirdPersonPlayerInputs& command : {baseline, changed}) {
        std::array<uint8_t, 256> buffer{};
        bm::DataStreamWriter writer(buffer);
        Serializer::Serialize(writer, {}, command, baseline, model);
        bm::DataStreamReader reader(writer.AsSpan());
        ThirdPersonPlayerInputs back;
        // Decoding needs the same baseline and compression model that encoded the data, because
        // the stream carries differences and not whole values.
        Serializer::Deserialize(reader, {}, back, baseline, model);
        EXPECT_FALSE(reader.HasFailedReads());
        EXPECT_TRUE(Serializer::Equal(back, command));
        if (&command == &baseline) {
            // Equal to the baseline: one bit per float, the code for 0 per count and index, and
            // each flag its own packed value all the same.
            size_t bits = 5 * 1 + 6 * static_cast<size_t>(model.CostInBits(0));
            Serializer::ForEachValue(command, command, [&](const auto& v, const auto&) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>)
                    bits += static_cast<size_t>(model.CostInBits(v ? 1u : 0u));
            });
            EXPECT_EQ(writer.LengthInBits(), bits);
        }
    }
}

TEST(WireInputCommand, IncrementThenDecrementIsTheIdentityAcrossTheWrap) {
    // Each pair is the starting count and the amount added. Unsigned addition wraps modulo 2^32:
    // 0xffffffff + 1 gives 0, and 0xfffffff0 + 0x20 gives 0x10. Subtracting the same amount wraps
    // back to the start.
    const uint32_t counts[][2] = {{0, 0}, {5, 3}, {0xffffffffu, 1}, {0xfffffff0u, 0x20}, {1, 0xffffffffu}};
    for (const auto& c : counts) {
        ThirdPersonPlayerInputs input = Sample();
        input.JumpPressed.Count = c[0];
        input.GrenadeReleased.Count = c[0];
        ThirdPersonPlayerInputs other;
        other.JumpPressed.Count = c[1];
        other.ShootPressed.Count = c[1];
        other.ShootReleased.Count = c[1];
        other.GrenadePressed.Count = c[1];
        other.GrenadeReleased.Count = c[1];
        other.DanceIndex = 99;  // not an event: never touched
        const ThirdPersonPlayerInputs before = input;
        Events::IncrementEvents(input, other);
        EXPECT_EQ(input.JumpPressed.Count, c[0] + c[1]);
        EXPECT_EQ(input.DanceIndex, before.DanceIndex);
        Events::DecrementEvents(input, other);
        // Compares the whole input, so it also covers the shoot and grenade counts, which start
        // from Sample() values and not from c[0].
        EXPECT_TRUE(Serializer::Equal(input, before)) << c[0] << " " << c[1];
    }
}

// Ticks in slot order (0 = invalid) and the unique ticks the compare step must find.
struct CompareCase {
    const char* name;
    std::vector<uint32_t> ticks;
    std::set<uint32_t> unique;
    // The default of -1 matches no slot index, so all slots then hold the same input.
    int changedSlot = -1;  // this slot's DanceIndex differs from the others
    bool nanMove = false;  // every slot's move x is NaN
};

TEST(WireInputCommand, CompareFindsTheTicksWhoseInputChanged) {
    // A tick is expected when its input differs from that of the tick before it, or when no
    // earlier tick is stored. The ring wraps: with 19 in the last slot, slot 0's tick 20 has a
    // predecessor with equal input, so only 19 is unique. With 27 there instead, 20 is the oldest
    // and is the one found.
    const CompareCase cases[] = {
        {"slot 0 invalid", {0, 11, 12, 0, 0, 0, 0, 0}, {}},
        {"identical inputs", {10, 11, 12, 0, 0, 0, 0, 0}, {10}},
        {"dance index at 12", {10, 11, 12, 0, 0, 0, 0, 0}, {10, 12}, 2},
        {"full ring, last slot T-1", {20, 21, 22, 23, 24, 25, 26, 19}, {19}},
        {"full ring, last slot newer", {20, 21, 22, 23, 24, 25, 26, 27}, {20}},
        {"full ring, last slot T", {20, 21, 22, 23, 24, 25, 26, 20}, {20}},
        {"a gap is not a change", {10, 12, 0, 0, 0, 0, 0, 0}, {10}},
        {"NaN never equals", {10, 11, 12, 0, 0, 0, 0, 0}, {10, 11, 12}, -1, true},
    };
    for (const CompareCase& c : cases) {
        std::vector<Slot> slots(c.ticks.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            // A zero entry leaves the slot's default tick in place. The slot still gets a full
            // input below, so only its tick marks it as unused.
            if (c.ticks[i] != 0) slots[i].Tick = bm::NetworkTick(c.ticks[i]);
            slots[i].InternalInput = Sample();
            if (static_cast<int>(i) == c.changedSlot) slots[i].InternalInput.DanceIndex = 3;
            if (c.nanMove) slots[i].InternalInput.MoveInput.x = std::numeric_limits<float>::quiet_NaN();
        }
        bm::UniqueInputTicks map;
        ThirdPersonPlayerInputsInputBufferDataCompareCommandSystem::AddUniqueTicks(slots, map);
        // The count together with the lookups proves the sets are identical; the lookups alone
        // would let extra ticks through.
        EXPECT_EQ(map.Count(), c.unique.size()) << c.name;
        for (const uint32_t t : c.unique) EXPECT_TRUE(map.Contains(bm::NetworkTick(t))) << c.name << " " << t;
    }
}

TEST(WireInputCommand, ServerSanitisesPeerAxes) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bm::float2 move, look;
        float zoom;
        bm::float2 expectMove, expectLook;
        float expectZoom;
    };
    const float r = std::sqrt(0.5f);
    // Move is limited to length 1 with its direction kept: (3, 4) has length 5 and becomes (0.6,
    // 0.8). Look and zoom have no such limit, as (5, -7) passes unchanged. A non-finite component
    // becomes 0 by itself, leaving its neighbour alone. In the last case 3e38 squared overflows a
    // float, so a plain length would be infinite; the result must still be the unit diagonal.
    const Case cases[] = {
        {{0.3f, -0.4f}, {5.0f, -7.0f}, 2.0f, {0.3f, -0.4f}, {5.0f, -7.0f}, 2.0f},  // in range: untouched
        {{3.0f, 4.0f}, {0, 0}, 0, {0.6f, 0.8f}, {0, 0}, 0},
        {{nan, 0.5f}, {inf, -inf}, nan, {0.0f, 0.5f}, {0, 0}, 0},
        {{-inf, 0.0f}, {0, 0}, 0, {0, 0}, {0, 0}, 0},
        {{3e38f, 3e38f}, {0, 0}, 0, {r, r}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        ThirdPersonPlayerInputs in = Sample();
        in.MoveInput = c.move;
        in.CameraLookInput = c.look;
        in.CameraZoomInput = c.zoom;
        ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem::Sanitize(in);
        // Move gets a tolerance because rescaling rounds. Look and zoom either pass through or
        // become 0, so they are compared exactly.
        EXPECT_NEAR(in.MoveInput.x, c.expectMove.x, 1e-6f);
        EXPECT_NEAR(in.MoveInput.y, c.expectMove.y, 1e-6f);
        EXPECT_EQ(in.CameraLookInput, c.expectLook);
        EXPECT_EQ(in.CameraZoomInput, c.expectZoom);
        EXPECT_EQ(in.DanceIndex, Sample().DanceIndex);
        // Clamping twice changes nothing more.
        const ThirdPersonPlayerInputs once = in;
        // A rescaled vector may round to slightly more than length 1, and the second pass must not
        // treat that as a change.
        EXPECT_FALSE(ThirdPersonPlayerInputsInputBufferDataReceiveCommandSystem::Sanitize(in));
        EXPECT_TRUE(Serializer::Equal(in, once));
    }
}

class InputLoopbackTest : public WireLoopbackTest {
protected:
    // Gives one world its own player entity with an input component and an input buffer, then
    // points the connection's command target at it before marking the connection in game. The
    // world must already have a connection.
    static bm::Entity AddPlayer(bm::World& w) {
        const bm::Entity connection = ConnectionOf(w);
        const bm::Entity player = w.CreateEntity();
        w.AddComponent(player, ThirdPersonPlayerInputs{});
        w.AddBuffer<Slot>(player);
        w.SetComponent(connection, bm::CommandTarget{player});
        w.AddComponent<bm::NetworkStreamInGame>(connection);
        return player;
    }
};

// A command crosses intact, presses arrive once, and what the server simulates from is sane
// even when the peer sends what no honest client would.
TEST_F(InputLoopbackTest, CommandsArriveAndTheServerSeesOnlySaneAxes) {
    bm::World& s = StartServer();
    bm::World& c = AddClient();
    // Both ends must be connected first, because AddPlayer looks up a connection in each world.
    ASSERT_TRUE(RunUntil([&] { return NetworkIdOf(c) == 1 && ConnectedCount(s) == 1; }));
    const bm::Entity serverPlayer = AddPlayer(s);
    const bm::Entity clientPlayer = AddPlayer(c);

    uint32_t jumps = 0;
    // These flags stay set once one frame matches, since a command need not reach the server in
    // the frame it was set.
    bool sawSample = false, sawClamped = false;
    for (int frame = 0; frame < 120; ++frame) {
        ThirdPersonPlayerInputs in = Sample();
        // The jump is pressed in frame 30 alone, so the server's counts summed over all frames
        // must come to 1: neither lost nor repeated.
        in.JumpPressed.Count = frame == 30 ? 1 : 0;
        in.GrenadeReleased.Count = 0;
        if (frame >= 60) {
            // Length 50, which the server has to reduce to (0.6, 0.8).
            in.MoveInput = {30.0f, 40.0f};
            in.CameraLookInput.x = std::numeric_limits<float>::quiet_NaN();
        }
        c.SetComponent(clientPlayer, in);
        Frame();
        const ThirdPersonPlayerInputs got = s.GetComponent<ThirdPersonPlayerInputs>(serverPlayer);
        jumps += got.JumpPressed.Count;
        ThirdPersonPlayerInputs expectSample = Sample();
        // The press counts are taken from what arrived, so this comparison judges the axes, flags,
        // dance index and GrenadeReleased. Jumps are checked by their sum instead.
        expectSample.JumpPressed.Count = got.JumpPressed.Count;
        expectSample.GrenadeReleased.Count = 0;
        expectSample.ShootPressed.Count = got.ShootPressed.Count;
        expectSample.ShootReleased.Count = got.ShootReleased.Count;
        expectSample.GrenadePressed.Count = got.GrenadePressed.Count;
        sawSample |= Serializer::Equal(got, expectSample);
        // Checked in every frame, including those before the first command arrives and those
        // around the switch at frame 60.
        ASSERT_TRUE(std::isfinite(got.CameraLookInput.x));
        ASSERT_LE(std::hypot(got.MoveInput.x, got.MoveInput.y), 1.0f + 1e-5f);
        sawClamped |= std::fabs(got.MoveInput.x - 0.6f) < 1e-6f && std::fabs(got.MoveInput.y - 0.8f) < 1e-6f &&
                      got.CameraLookInput.x == 0.0f;
    }
    EXPECT_TRUE(sawSample);
    EXPECT_TRUE(sawClamped);
    EXPECT_EQ(jumps, 1u);
    // The buffered commands must be clean as well as the component, since the NaN could otherwise
    // survive in the history.
    for (const Slot& slot : s.GetBuffer<Slot>(serverPlayer).AsSpan())
        if (slot.Tick.IsValid()) {
            EXPECT_TRUE(std::isfinite(slot.InternalInput.CameraLookInput.x));
        }
}

}  // namespace
}  // namespace game
