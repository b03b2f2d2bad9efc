// Wire form of the player's input command: its 21 values in a fixed order, as a plain form
// (84 bytes, each value 4 bytes little-endian) and as a delta form against a baseline command.
// The command stream around it (ticks, how many commands, which baseline) is the netcode's.
#pragma once

#include "engine/net/CommandStream.h"
#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/StreamCompressionModel.h"
#include "game/player/ThirdPersonPlayerInputs.h"

#include <type_traits>

namespace game {

struct ThirdPersonPlayerInputsInputBufferDataSerializer {
    static constexpr size_t PlainSize = 84;

    using Command = ThirdPersonPlayerInputs;
    using State = bm::CommandSerializerState;
    using Model = bm::StreamCompressionModel;

    static void Serialize(bm::DataStreamWriter& writer, const State&, const Command& command) {
        ForEachValue(command, command, [&](const auto& value, const auto&) { WritePlain(writer, value); });
    }
    static void Deserialize(bm::DataStreamReader& reader, const State&, Command& command) {
        ForEachValue(command, command, [&](auto& value, const auto&) { ReadPlain(reader, value); });
    }
    static void Serialize(bm::DataStreamWriter& writer, const State&, const Command& command, const Command& baseline,
                          const Model& model) {
        ForEachValue(command, baseline,
                     [&](const auto& value, const auto& base) { WriteDelta(writer, value, base, model); });
    }
    static void Deserialize(bm::DataStreamReader& reader, const State&, Command& command, const Command& baseline,
                            const Model& model) {
        // The baseline may be the command being read into: copy it first.
        const Command base = baseline;
        ForEachValue(command, base, [&](auto& value, const auto& b) { ReadDelta(reader, value, b, model); });
    }

    // The compare rule of the unique-input-tick map: all 21 values equal, floats by ==.
    static bool Equal(const Command& a, const Command& b) {
        bool same = true;
        ForEachValue(a, b, [&](const auto& x, const auto& y) { same = same && SameValue(x, y); });
        return same;
    }

    // The 21 values of a command and the matching values of a second command, in wire order.
    template <typename A, typename B, typename F>
    static void ForEachValue(A& a, B& b, F&& f) {
        f(a.MoveInput.x, b.MoveInput.x);
        f(a.MoveInput.y, b.MoveInput.y);
        f(a.CameraLookInput.x, b.CameraLookInput.x);
        f(a.CameraLookInput.y, b.CameraLookInput.y);
        f(a.CameraZoomInput, b.CameraZoomInput);
        f(a.JumpPressed, b.JumpPressed);
        f(a.ClimbPressed, b.ClimbPressed);
        f(a.IsClimbing, b.IsClimbing);
        f(a.ShootPressed, b.ShootPressed);
        f(a.ShootReleased, b.ShootReleased);
        f(a.AimPressed, b.AimPressed);
        f(a.DashPressed, b.DashPressed);
        f(a.SprintHeld, b.SprintHeld);
        f(a.CrouchHeld, b.CrouchHeld);
        f(a.SlidePressed, b.SlidePressed);
        f(a.DanceHeld, b.DanceHeld);
        f(a.DanceIndex, b.DanceIndex);
        f(a.AttackPerformed, b.AttackPerformed);
        f(a.ReloadPressed, b.ReloadPressed);
        f(a.GrenadePressed, b.GrenadePressed);
        f(a.GrenadeReleased, b.GrenadeReleased);
    }

private:
    static void WritePlain(bm::DataStreamWriter& w, float v) { w.WriteFloat(v); }
    static void WritePlain(bm::DataStreamWriter& w, bm::InputEvent v) { w.WriteUInt(v.Count); }
    static void WritePlain(bm::DataStreamWriter& w, bool v) { w.WriteUInt(v ? 1u : 0u); }
    static void WritePlain(bm::DataStreamWriter& w, int32_t v) { w.WriteInt(v); }

    static void ReadPlain(bm::DataStreamReader& r, float& v) { v = r.ReadFloat(); }
    static void ReadPlain(bm::DataStreamReader& r, bm::InputEvent& v) { v.Count = r.ReadUInt(); }
    static void ReadPlain(bm::DataStreamReader& r, bool& v) { v = r.ReadUInt() != 0; }
    static void ReadPlain(bm::DataStreamReader& r, int32_t& v) { v = r.ReadInt(); }

    static void WriteDelta(bm::DataStreamWriter& w, float v, float b, const Model& m) { w.WritePackedFloatDelta(v, b, m); }
    static void WriteDelta(bm::DataStreamWriter& w, bm::InputEvent v, bm::InputEvent b, const Model& m) {
        w.WritePackedUIntDelta(v.Count, b.Count, m);
    }
    // Flags go as their own value: a packed 0 or 1 is as short as a delta would be.
    static void WriteDelta(bm::DataStreamWriter& w, bool v, bool, const Model& m) { w.WritePackedUInt(v ? 1u : 0u, m); }
    static void WriteDelta(bm::DataStreamWriter& w, int32_t v, int32_t b, const Model& m) {
        w.WritePackedIntDelta(v, b, m);
    }

    static void ReadDelta(bm::DataStreamReader& r, float& v, float b, const Model& m) { v = r.ReadPackedFloatDelta(b, m); }
    static void ReadDelta(bm::DataStreamReader& r, bm::InputEvent& v, bm::InputEvent b, const Model& m) {
        v.Count = r.ReadPackedUIntDelta(b.Count, m);
    }
    static void ReadDelta(bm::DataStreamReader& r, bool& v, bool, const Model& m) { v = r.ReadPackedUInt(m) != 0; }
    static void ReadDelta(bm::DataStreamReader& r, int32_t& v, int32_t b, const Model& m) {
        v = r.ReadPackedIntDelta(b, m);
    }

    template <typename V>
    static bool SameValue(const V& a, const V& b) {
        if constexpr (std::is_same_v<V, bm::InputEvent>)
            return a.Count == b.Count;
        else
            return a == b;
    }
};

}  // namespace game
