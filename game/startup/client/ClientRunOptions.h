// The windowed client's engine options, until the menus exist: a direct join or a local host
// (client and server in one process, with bots), the look and role to play, and screenshots
// for scripted runs.
#pragma once

#include "engine/net/Endpoint.h"
#include "game/common/Map.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct ClientRunOptions {
    bool Headless = false;
    std::optional<uint16_t> HostPort;           // --host PORT
    std::optional<bm::Endpoint> JoinEndpoint;   // --join ADDRESS:PORT
    std::optional<Map> MatchMap;                // --map NAME; else the game-service resource's
    bool Spectator = false;                     // --spectator
    int32_t Look = 0;                           // --look N
    std::string PlayerName = "Player";          // --name NAME
    int32_t Bots = 0;                           // --bots N (host only)
    std::optional<uint64_t> ScreenshotAfterFrames;  // --screenshot-after N
    std::optional<uint64_t> ScreenshotEveryFrames;  // --screenshot-every N
    std::filesystem::path ScreenshotPath = "brackmoor-screenshot.png";  // --screenshot-path FILE
    std::optional<uint64_t> QuitAfterFrames;    // --quit-after N

    static constexpr int32_t kMaxBots = 15;
    static constexpr int32_t kLookCount = 15;

    // Reads the options it knows and leaves the rest; a bad value is an error (logged with
    // "[CLI]") and leaves its default, so the program still starts.
    static ClientRunOptions Parse(const std::vector<std::string>& arguments, std::vector<std::string>* errors = nullptr);
    bool PlaysAMatch() const { return HostPort.has_value() || JoinEndpoint.has_value(); }
    // Where frame `frame`'s scripted screenshot goes, if it gets one: frame N of "--screenshot-after
    // N" alone goes to the screenshot path; with "--screenshot-every M" frames N, N + M, N + 2M ...
    // (M, 2M ... without a start) each go beside it, numbered: "shot.png" becomes "shot-000360.png".
    std::optional<std::filesystem::path> ScreenshotFor(uint64_t frame) const;
};

}  // namespace game
