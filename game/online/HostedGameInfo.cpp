// Storage of the hosted game-service resource.
#include "game/online/HostedGameInfo.h"

namespace game {

std::optional<GameServerInfo_Data> HostedGameInfo::gameInfo;

}  // namespace game
