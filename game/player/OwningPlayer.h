// Links a character or an orbit camera to the player entity that owns it.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct OwningPlayer {
    ::bm::Entity Entity;
};

BM_COMPONENT(OwningPlayer, BM_FIELD(Entity));

}  // namespace game
