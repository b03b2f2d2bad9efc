// Per-renderer overrides of the character shield material: dissolve, fade, size and switch. The
// heal and damage effects write them; the renderer applies them.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct MaterialPropertyDesolve {
    float Value = 0.0f;
};
BM_COMPONENT(MaterialPropertyDesolve, BM_FIELD(Value));

struct MaterialPropertyFade {
    float Value = 5.0f;
};
BM_COMPONENT(MaterialPropertyFade, BM_FIELD(Value));

struct MaterialPropertySize {
    float Value = 0.0f;
};
BM_COMPONENT(MaterialPropertySize, BM_FIELD(Value));

struct MaterialPropertySwitch {
    float Value = 0.0f;
};
BM_COMPONENT(MaterialPropertySwitch, BM_FIELD(Value));

}  // namespace game
