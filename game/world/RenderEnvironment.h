// The entity that holds a map's lighting environment. The server's shutdown removes every one
// before it asks for the world to be disposed.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct RenderEnvironment {
    int32_t LightingSceneIndex = -1;  // build index of an additive lighting scene; -1 for none
};
BM_COMPONENT(RenderEnvironment, BM_FIELD(LightingSceneIndex));

}  // namespace game
