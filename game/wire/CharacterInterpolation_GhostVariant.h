// The variant of the character package's interpolation component: no field replicates, and the
// component exists only where the character is predicted.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

struct CharacterInterpolation_GhostVariant {};
BM_COMPONENT(CharacterInterpolation_GhostVariant);

}  // namespace game
