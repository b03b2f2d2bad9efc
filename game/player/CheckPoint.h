// A map's checkpoint trigger: entering it sends the local player to the server of another map.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "game/common/Map.h"

namespace game {

struct CheckPoint {
    Map GoToServer = Map::BigCityMap;
    bool IsPlayerTriggered = false;  // set once the switch has fired in this world
};

BM_COMPONENT(CheckPoint, BM_FIELD(GoToServer, bm::DontReplicate()), BM_FIELD(IsPlayerTriggered, bm::DontReplicate()));

}  // namespace game
