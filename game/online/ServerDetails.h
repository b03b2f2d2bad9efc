// A map and the matchmaker queue that serves it.
#pragma once

#include "game/common/Map.h"

#include <string>

namespace game {

struct ServerDetails {
    Map mapName = Map::BigCityMap;
    std::string queueName;
};

}  // namespace game
