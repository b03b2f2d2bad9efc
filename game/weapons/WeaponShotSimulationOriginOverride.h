// When this entity has a transform, shots start from it instead of the muzzle: the holder's
// view, so that shots go where the camera aims.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct WeaponShotSimulationOriginOverride {
    ::bm::Entity Entity;
};

BM_COMPONENT(WeaponShotSimulationOriginOverride, BM_FIELD(Entity, bm::DontReplicate()));

}  // namespace game
