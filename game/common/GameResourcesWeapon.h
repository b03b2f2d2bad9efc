// The weapon templates on the GameResources entity: element 0 for human players, 1 for bots.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct GameResourcesWeapon {
    bm::Entity WeaponPrefab;
};
BM_BUFFER(GameResourcesWeapon, BM_FIELD(WeaponPrefab));

}  // namespace game
