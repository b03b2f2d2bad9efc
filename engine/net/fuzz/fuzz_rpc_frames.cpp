// Feeds arbitrary bytes to the RPC frame walk and a payload reader over each frame.
#include "engine/net/DataStreamReader.h"
#include "engine/net/RpcFrame.h"
#include "engine/net/RpcFrameReader.h"

#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bm::RpcFrameReader reader(std::span<const uint8_t>(data, size));
    bm::RpcFrame frame;
    while (reader.Next(frame)) {
        // A payload shaped like the game's join request: two fixed strings and a few numbers.
        bm::DataStreamReader payload(frame.payload);
        std::array<uint8_t, 61> text{};
        for (int i = 0; i < 2; ++i) {
            const uint16_t length = payload.ReadUShort();
            if (length <= text.size()) payload.ReadBytes(std::span<uint8_t>(text.data(), length));
        }
        payload.ReadUInt();
        payload.ReadInt();
        payload.ReadFloat();
        payload.ReadInt();
    }
    return 0;
}
