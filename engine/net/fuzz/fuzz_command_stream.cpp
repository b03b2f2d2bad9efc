// Feeds arbitrary bytes to the command stream decoder with a codec that uses every packed form.
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferData.h"
#include "engine/net/InputEvent.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Bytes of name past nameLength mean nothing, so name and nameLength must be read and set
// together.
struct Input {
    float axis = 0;
    bm::InputEvent press;
    bool held = false;
    int32_t index = 0;
    std::array<char, 61> name{};
    size_t nameLength = 0;
};

struct Codec {
    // Empty because nothing here encodes: this target only reads.
    static void Serialize(bm::DataStreamWriter&, const bm::CommandSerializerState&, const Input&) {}
    // Plain form, with no baseline. It does not read the name, so name and nameLength keep what
    // the caller's command already held.
    static void Deserialize(bm::DataStreamReader& r, const bm::CommandSerializerState&, Input& c) {
        c.axis = r.ReadFloat();
        c.press.Count = r.ReadUInt();
        c.held = r.ReadUInt() != 0;
        c.index = r.ReadInt();
    }
    static void Serialize(bm::DataStreamWriter&, const bm::CommandSerializerState&, const Input&, const Input&,
                          const bm::StreamCompressionModel&) {}
    // Each field goes through a different packed read. held takes no baseline, unlike the others,
    // so its bits do not depend on b.
    static void Deserialize(bm::DataStreamReader& r, const bm::CommandSerializerState&, Input& c, const Input& b,
                            const bm::StreamCompressionModel& m) {
        c.axis = r.ReadPackedFloatDelta(b.axis, m);
        c.press.Count = r.ReadPackedUIntDelta(b.press.Count, m);
        c.held = r.ReadPackedUInt(m) != 0;
        c.index = r.ReadPackedIntDelta(b.index, m);
        // The view spans only the baseline's used bytes; a nameLength above 61 would make it run
        // past the array.
        c.nameLength = r.ReadPackedFixedStringDelta(c.name, std::string_view(b.name.data(), b.nameLength), m);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bm::CommandStreamHeader header;
    std::array<bm::TickedCommand<Input>, bm::CommandStreamHeader::MaxCommands> commands;
    const int count = bm::ReadCommandStream<Input, Codec>(std::span<const uint8_t>(data, size), header, commands);
    // A new ring for each input, so no commands carry over between runs. Only the first count
    // entries of commands are stored.
    std::array<bm::InputBufferData<Input>, 8> ring{};
    for (int i = 0; i < count; ++i) bm::AddCommandData<Input>(ring, commands[i].tick, commands[i].input);
    return 0;
}
