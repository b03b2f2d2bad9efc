// A small input command for the tests: one value of every kind the game's command has.
#pragma once

#include "engine/net/CommandStream.h"
#include "engine/net/InputEvent.h"

#include <algorithm>

namespace bm::testing_net {

// Gives an input command what the tests need of it: equality, a clamp, event arithmetic and a
// codec. The codec writes its fields in a fixed order with no tags, so each Serialize and its
// Deserialize must name them in the same order. The second pair codes against a baseline, and both
// ends must use the same baseline and compression model.
struct TestInput {
    float move = 0;
    InputEvent jump;
    bool crouch = false;
    int32_t index = 0;

    friend bool operator==(const TestInput&, const TestInput&) = default;
};

// A move axis outside [-1, 1] is cut back, as a game's receive would.
struct ClampMove {
    // Returns true only when it changed the input: 1.5 becomes 1 and gives true, 0.25 stays and
    // gives false.
    bool operator()(TestInput& input) const {
        const float clamped = std::clamp(input.move, -1.0f, 1.0f);
        if (clamped == input.move) return false;
        input.move = clamped;
        return true;
    }
};

// Only the jump count adds up. DecrementEvents undoes IncrementEvents when given the same command:
// 5 + 2 - 2 is 5 again.
struct TestInputEvents {
    static void IncrementEvents(TestInput& input, const TestInput& last) { input.jump.Count += last.jump.Count; }
    static void DecrementEvents(TestInput& input, const TestInput& prev) { input.jump.Count -= prev.jump.Count; }
};

struct TestInputCodec {
    static void Serialize(DataStreamWriter& w, const CommandSerializerState&, const TestInput& c) {
        w.WriteFloat(c.move);
        w.WriteUInt(c.jump.Count);
        w.WriteUInt(c.crouch ? 1u : 0u);
        w.WriteInt(c.index);
    }
    static void Deserialize(DataStreamReader& r, const CommandSerializerState&, TestInput& c) {
        c.move = r.ReadFloat();
        c.jump.Count = r.ReadUInt();
        c.crouch = r.ReadUInt() != 0;
        c.index = r.ReadInt();
    }
    static void Serialize(DataStreamWriter& w, const CommandSerializerState&, const TestInput& c, const TestInput& b,
                          const StreamCompressionModel& m) {
        w.WritePackedFloatDelta(c.move, b.move, m);
        w.WritePackedUIntDelta(c.jump.Count, b.jump.Count, m);
        // The flag goes out whole, not as a difference, so the reader takes no baseline for it.
        w.WritePackedUInt(c.crouch ? 1u : 0u, m);
        w.WritePackedIntDelta(c.index, b.index, m);
    }
    static void Deserialize(DataStreamReader& r, const CommandSerializerState&, TestInput& c, const TestInput& b,
                            const StreamCompressionModel& m) {
        c.move = r.ReadPackedFloatDelta(b.move, m);
        c.jump.Count = r.ReadPackedUIntDelta(b.jump.Count, m);
        c.crouch = r.ReadPackedUInt(m) != 0;
        c.index = r.ReadPackedIntDelta(b.index, m);
    }
};

}  // namespace bm::testing_net
