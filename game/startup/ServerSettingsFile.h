// The dedicated server's settings file (JSON, given with "--settings FILE"): each player's
// snapshot downstream in bits a second, the snapshot rate and the interest radius. Defaults hold a full server within
// 100 kbit/s per player; unknown members and out-of-range values are refused with a message.
#pragma once

#include "engine/net/NetworkSettings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace game {

struct ServerSettingsFile {
    static constexpr const char* kArg = "--settings";
    // The simulation tick the snapshot rate must divide.
    static constexpr int kTickRate = 60;
    // The smallest snapshot a bit-rate budget must leave room for, transport overhead aside.
    static constexpr uint32_t kMinSnapshotBytes = 64;

    // Each connection's snapshot downstream, transport overhead included; 0: no budget, one
    // datagram per snapshot.
    uint32_t targetBitsPerSecond = 100000;
    // Snapshots a second to each connection, a divisor of the 60 Hz tick (which stays 60 Hz).
    int snapshotRate = 60;
    // Metres from what a player controls beyond which other ghosts are not sent to it (its own
    // always are); 0: every ghost interests every player.
    int interestRadius = 150;

    // Reads the text of a settings file over the defaults; `origin` names it in the message
    // left in `error` when it is refused.
    static std::optional<ServerSettingsFile> Parse(std::string_view text, const std::string& origin, std::string& error);
    static std::optional<ServerSettingsFile> Load(const std::filesystem::path& file, std::string& error);

    void ApplyTo(bm::NetworkSettings& settings) const;
};

}  // namespace game
