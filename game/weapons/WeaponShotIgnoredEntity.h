// Entities that a weapon's rays and its projectiles' sweeps pass through, such as its holder.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct WeaponShotIgnoredEntity {
    ::bm::Entity Entity;
};

BM_BUFFER(WeaponShotIgnoredEntity, BM_FIELD(Entity, bm::DontReplicate()));

}  // namespace game
