// The skinned mesh of one look of a character. A stand-in until rendering and animation provide
// their own.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace game {

// The skinned mesh of one look of a character.
struct SkinnedMeshInstance {};
BM_COMPONENT(SkinnedMeshInstance);

}  // namespace game
