// Per-renderer override of the character shield material's switch value. The heal and damage
// effects write it; the renderer applies it.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MaterialPropertySwitch {
    float Value = 0.0f;
};
BM_COMPONENT(MaterialPropertySwitch, BM_FIELD(Value));

}  // namespace game
