// The character holding a weapon; kill credit follows it.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct WeaponOwner {
    ::bm::Entity Entity;
};

BM_COMPONENT(WeaponOwner, BM_FIELD(Entity, bm::DontReplicate()));

}  // namespace game
