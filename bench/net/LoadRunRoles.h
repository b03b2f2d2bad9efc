// The two child roles of the load run: the server with its fixed 60 Hz loop, and a client
// process running many thin-client worlds; either the real game on both ends or, transport only,
// the synthetic stand-in. Each talks to the coordinator in lines on its standard input and output.
#pragma once

#include "game/common/Map.h"

#include <cstdint>
#include <filesystem>

namespace bm::loadrun {

// The real game on both ends (otherwise the transport-only stand-in) and what it plays.
struct GameRunOptions {
    bool enabled = true;
    std::filesystem::path contentRoot;
    game::Map map = game::Map::MegapolisCity;
    int bots = 250;
    // The downstream budget and interest radius the server gets when the game sets none.
    uint32_t targetBitsPerSecond = 100000;
    float relevancyRadius = 150.0f;
    // Snapshots a second (a divisor of the tick rate); 0: the game's own setting.
    int snapshotRate = 0;
};

struct ServerRoleOptions {
    GameRunOptions game;
    int connections = 1000;
    double windowSeconds = 15;
    // The process ends by itself after this long whatever happens.
    double deadlineSeconds = 120;
    bool log = false;
    bool systemTimes = false;
    // Cores the process keeps to (first..last); none when first is negative.
    int firstCore = -1;
    int lastCore = -1;
};

struct ClientRoleOptions {
    GameRunOptions game;
    uint16_t port = 0;
    int worlds = 125;
    // Seconds between two new worlds (their connection attempts) of this process.
    double connectInterval = 0.1;
    double deadlineSeconds = 120;
    bool log = false;
    int firstCore = -1;
    int lastCore = -1;
};

// Both return the process exit code.
int RunServerRole(const ServerRoleOptions& options);
int RunClientRole(const ClientRoleOptions& options);

}  // namespace bm::loadrun
