// The weapon templates on the GameResources entity, one per weapon kind in weapon-index order:
// 0 the human players' weapon, 1 the bots', 11 the grenade.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct GameResourcesWeapon {
    bm::Entity WeaponPrefab;
};
BM_BUFFER(GameResourcesWeapon, BM_FIELD(WeaponPrefab));

}  // namespace game
