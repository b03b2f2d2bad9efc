// Move tag: an entity carrying it is copied into the local world that runs world management, then destroyed here.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MoveToLocalWorld {};
BM_COMPONENT(MoveToLocalWorld);

}  // namespace game
