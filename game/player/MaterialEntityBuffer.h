// The renderer entities of a character whose materials show the heal and damage effects.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct MaterialEntityBuffer {
    ::bm::Entity Entity;
};

BM_BUFFER(MaterialEntityBuffer, BM_FIELD(Entity, bm::DontReplicate()));

}  // namespace game
