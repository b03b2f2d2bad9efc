// A fixed dedicated server: address, port, the map it runs and where it stands.
#pragma once

#include "game/common/Map.h"
#include "game/online/ServerLocation.h"

#include <cstdint>
#include <string>

namespace game {

struct ServerInfo {
    std::string IP;
    uint16_t Port = 0;
    Map map = Map::BigCityMap;
    ServerLocation Location = ServerLocation::Local;
};

}  // namespace game
