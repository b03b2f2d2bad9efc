// Where a spectator's camera starts on a map; the entity's world pose is the camera pose.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "game/common/Map.h"

namespace game {

struct SpectatorSpawnPoint {
    Map map = Map::BigCityMap;
};
BM_COMPONENT(SpectatorSpawnPoint, BM_FIELD(map));

}  // namespace game
