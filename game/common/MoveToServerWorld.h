// Move tag: an entity carrying it is copied into every server world, then destroyed here.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MoveToServerWorld {};
BM_COMPONENT(MoveToServerWorld);

}  // namespace game
