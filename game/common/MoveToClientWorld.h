// Move tag: an entity carrying it is copied into every client and thin-client world, then destroyed here.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MoveToClientWorld {};
BM_COMPONENT(MoveToClientWorld);

}  // namespace game
