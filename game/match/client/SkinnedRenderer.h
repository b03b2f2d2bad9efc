// One renderer of an animated look, naming the skinned mesh it draws. A stand-in until rendering
// and animation provide their own.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

// One renderer of an animated look; MeshEntity is the skinned mesh it draws.
struct SkinnedRenderer {
    bm::Entity MeshEntity;
};
BM_COMPONENT(SkinnedRenderer, BM_FIELD(MeshEntity));

}  // namespace game
