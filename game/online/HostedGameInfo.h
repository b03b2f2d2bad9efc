// The game-service resource that the dedicated-server start has loaded. The server match loop
// reads its map from here, below the bootstrap that loads it.
#pragma once

#include "game/online/GameServerInfo_Data.h"

#include <optional>

namespace game {

struct HostedGameInfo {
    static std::optional<GameServerInfo_Data> gameInfo;
};

}  // namespace game
