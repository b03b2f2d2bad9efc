// Per-renderer override of the character shield material's dissolve value. The heal and damage
// effects write it; the renderer applies it.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MaterialPropertyDesolve {
    float Value = 0.0f;
};
BM_COMPONENT(MaterialPropertyDesolve, BM_FIELD(Value));

}  // namespace game
