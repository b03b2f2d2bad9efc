// The game-service resource that the dedicated-server start has loaded. The server match loop
// reads its map from here, below the bootstrap that loads it and owns it.
#pragma once

#include "game/online/GameServerInfo_Data.h"

#include <optional>

namespace game {

// Part of the program's bootstrap; while one lives it is the declared singleton Current().
struct HostedGameInfo {
    HostedGameInfo();
    ~HostedGameInfo();
    HostedGameInfo(const HostedGameInfo&) = delete;
    HostedGameInfo& operator=(const HostedGameInfo&) = delete;

    // The live one made last; null when there is none.
    static const HostedGameInfo* Current();

    std::optional<GameServerInfo_Data> gameInfo;
};

}  // namespace game
