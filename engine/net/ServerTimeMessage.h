// The server's clock for one client, on the unsequenced channel each network tick:
//   type(u8 = ServerTime) serverTick(u32 raw) newestCommandTick(u32 raw) commandAge(i16)
// commandAge is how many ticks (in 1/256) before it was needed the newest command arrived;
// the client steers its predicted tick to keep that a little above zero.
#pragma once

#include "engine/net/NetworkTick.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bm {

struct ServerTimeMessage {
    static constexpr size_t Size = 1 + 4 + 4 + 2;

    NetworkTick serverTick;
    NetworkTick newestCommandTick;
    int16_t commandAge = 0;

    std::vector<uint8_t> Encode() const;
    // Into exactly Size bytes.
    void EncodeInto(std::span<uint8_t> bytes) const;
    static std::optional<ServerTimeMessage> Decode(std::span<const uint8_t> packet);
};

}  // namespace bm
