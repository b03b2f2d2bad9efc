// Content tag of the beach map's spawn markers; nothing reads it at run time.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct BeachMapSpawnPoint {};
BM_COMPONENT(BeachMapSpawnPoint);

}  // namespace game
