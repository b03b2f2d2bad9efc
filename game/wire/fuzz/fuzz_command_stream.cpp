// Feeds arbitrary bytes to the server's input command path with the game's own command and codec:
// the command stream decoder, storing the commands in the target's buffer by tick, and handing the
// simulation the input of a tick with its presses turned back into that tick's.
#include "engine/net/CommandStream.h"
#include "engine/net/InputBufferData.h"
#include "game/wire/ThirdPersonPlayerInputsEventHelper.h"
#include "game/wire/ThirdPersonPlayerInputsInputBufferDataSerializer.h"

#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Input = game::ThirdPersonPlayerInputs;
    using Codec = game::ThirdPersonPlayerInputsInputBufferDataSerializer;
    bm::CommandStreamHeader header;
    std::array<bm::TickedCommand<Input>, bm::CommandStreamHeader::MaxCommands> commands;
    const int count = bm::ReadCommandStream<Input, Codec>(std::span<const uint8_t>(data, size), header, commands);
    if (count == 0) return 0;
    std::array<bm::InputBufferData<Input>, bm::InputBufferCapacity> ring{};
    for (int i = 0; i < count; ++i) bm::AddCommandData<Input>(ring, commands[i].tick, commands[i].input);
    // The ticks the server would simulate around what arrived, as far back as the buffer reaches.
    for (uint32_t back = 0; back < 4; ++back) {
        Input input{};
        bm::GetInputForTick<game::ThirdPersonPlayerInputsEventHelper, Input>(
            std::span<const bm::InputBufferData<Input>>(ring), header.newestTick - back, input);
    }
    // What was read writes back, reads again, and writes back to the same bytes.
    const auto write = [&](std::span<const bm::TickedCommand<Input>> from, std::array<uint8_t, 1200>& buffer) {
        bm::DataStreamWriter writer(buffer);
        const bool ok = bm::WriteCommandStream<Input, Codec>(writer, header.ackedServerTick, header.interpolationDelay, from);
        return ok ? writer.Length() : size_t{0};
    };
    std::array<uint8_t, 1200> first{}, second{};
    const size_t firstLength = write(std::span(commands.data(), static_cast<size_t>(count)), first);
    if (firstLength == 0) return 0;
    bm::CommandStreamHeader again;
    std::array<bm::TickedCommand<Input>, bm::CommandStreamHeader::MaxCommands> reread;
    if (bm::ReadCommandStream<Input, Codec>(std::span<const uint8_t>(first.data(), firstLength), again, reread) != count)
        __builtin_trap();
    const size_t secondLength = write(std::span(reread.data(), static_cast<size_t>(count)), second);
    if (secondLength != firstLength || first != second) __builtin_trap();
    return 0;
}
