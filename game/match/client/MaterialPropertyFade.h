// Per-renderer override of the character shield material's fade value. The heal and damage
// effects write it; the renderer applies it.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MaterialPropertyFade {
    float Value = 5.0f;
};
BM_COMPONENT(MaterialPropertyFade, BM_FIELD(Value));

}  // namespace game
