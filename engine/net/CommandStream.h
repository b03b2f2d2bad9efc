// The input command packet, client to server on the unsequenced channel:
//   type(u8 = Commands) ackedServerTick(u32 raw) interpolationDelay(u16) count(u8, 1..MaxCommands)
//   newestTick(u32 raw), the newest command in the codec's plain form, then for each older command
//   the tick distance to the one before it (packed, >= 1) and the command delta-coded against the
//   one before it.
// Sending the last few ticks in every packet lets a lost packet cost nothing.
#pragma once

#include "engine/net/DataStreamReader.h"
#include "engine/net/DataStreamWriter.h"
#include "engine/net/NetworkProtocol.h"
#include "engine/net/NetworkTick.h"
#include "engine/net/StreamCompressionModel.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <span>

namespace bm {

// Passed to command codecs; nothing in it yet, but codecs take it so that one can be added (for
// example a ghost map for entity fields) without changing every codec.
struct CommandSerializerState {};

// The game's wire form of its input type: a plain form and a delta form against a baseline.
template <typename Codec, typename T>
concept CommandCodec = requires(DataStreamWriter& w, DataStreamReader& r, const CommandSerializerState& s, T& out,
                                const T& in, const StreamCompressionModel& m) {
    Codec::Serialize(w, s, in);
    Codec::Deserialize(r, s, out);
    Codec::Serialize(w, s, in, in, m);
    Codec::Deserialize(r, s, out, in, m);
};

struct CommandStreamHeader {
    static constexpr size_t Size = 1 + 4 + 2 + 1 + 4;
    static constexpr int MaxCommands = 4;

    NetworkTick ackedServerTick;  // newest server tick the client has heard of (time estimate)
    uint16_t interpolationDelay = 0;
    uint8_t count = 0;
    NetworkTick newestTick;
};

template <typename T>
struct TickedCommand {
    NetworkTick tick;
    T input{};
};

// Writes one packet from commands, newest first (their ticks strictly decreasing). False when it
// did not fit or the ticks are not in order.
template <typename T, typename Codec>
    requires CommandCodec<Codec, T>
bool WriteCommandStream(DataStreamWriter& writer, NetworkTick ackedServerTick, uint16_t interpolationDelay,
                        std::span<const TickedCommand<T>> newestFirst) {
    if (newestFirst.empty() || newestFirst.size() > CommandStreamHeader::MaxCommands) return false;
    const auto& model = StreamCompressionModel::Default();
    const CommandSerializerState state;
    writer.WriteByte(static_cast<uint8_t>(NetworkMessageType::Commands));
    writer.WriteUInt(ackedServerTick.SerializedData());
    writer.WriteUShort(interpolationDelay);
    writer.WriteByte(static_cast<uint8_t>(newestFirst.size()));
    writer.WriteUInt(newestFirst[0].tick.SerializedData());
    Codec::Serialize(writer, state, newestFirst[0].input);
    for (size_t i = 1; i < newestFirst.size(); ++i) {
        const auto& newer = newestFirst[i - 1];
        const auto& older = newestFirst[i];
        if (!newer.tick.IsNewerThan(older.tick)) return false;
        writer.WritePackedUInt(static_cast<uint32_t>(newer.tick.TicksSince(older.tick)), model);
        Codec::Serialize(writer, state, older.input, newer.input, model);
    }
    return !writer.HasFailedWrites();
}

// Reads one whole packet into commands (newest first) and returns how many; 0 for a malformed
// packet, of which nothing is then used.
template <typename T, typename Codec>
    requires CommandCodec<Codec, T>
int ReadCommandStream(std::span<const uint8_t> packet, CommandStreamHeader& header,
                      std::array<TickedCommand<T>, CommandStreamHeader::MaxCommands>& commands) {
    if (packet.size() < CommandStreamHeader::Size || packet[0] != static_cast<uint8_t>(NetworkMessageType::Commands))
        return 0;
    const auto& model = StreamCompressionModel::Default();
    const CommandSerializerState state;
    DataStreamReader reader(packet);
    reader.ReadByte();
    header.ackedServerTick = NetworkTick::FromSerialized(reader.ReadUInt());
    header.interpolationDelay = reader.ReadUShort();
    header.count = reader.ReadByte();
    header.newestTick = NetworkTick::FromSerialized(reader.ReadUInt());
    if (header.count < 1 || header.count > CommandStreamHeader::MaxCommands || !header.newestTick.IsValid())
        return 0;
    commands[0].tick = header.newestTick;
    commands[0].input = T{};
    Codec::Deserialize(reader, state, commands[0].input);
    for (int i = 1; i < header.count; ++i) {
        const uint32_t distance = reader.ReadPackedUInt(model);
        if (distance == 0 || distance > 0xffff) return 0;
        commands[i].tick = commands[i - 1].tick - distance;
        commands[i].input = T{};
        Codec::Deserialize(reader, state, commands[i].input, commands[i - 1].input, model);
    }
    // Only the zero padding of the last byte may follow.
    if (reader.HasFailedReads() || reader.RemainingBits() >= 8) return 0;
    return header.count;
}

}  // namespace bm
