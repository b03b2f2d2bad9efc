// A weapon that fires spawned projectiles: the template instantiated for each projectile.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct PrefabWeapon {
    ::bm::Entity ProjectilePrefab;
};

BM_COMPONENT(PrefabWeapon, BM_FIELD(ProjectilePrefab, bm::DontReplicate()));

}  // namespace game
