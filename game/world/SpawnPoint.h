// Where characters of a map may appear; the entity's world pose is the spawn pose.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "game/common/Map.h"

namespace game {

struct SpawnPoint {
    Map map = Map::BigCityMap;
};
BM_COMPONENT(SpawnPoint, BM_FIELD(map));

}  // namespace game
