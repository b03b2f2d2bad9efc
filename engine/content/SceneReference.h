// On the scene entity: which scene it loads.
#pragma once

#include "engine/content/EntitySceneReference.h"
#include "engine/ecs/TypeDescription.h"

namespace bm {

// On the scene entity: which scene, and how far its load is.
struct SceneReference {
    EntitySceneReference Scene;
};
BM_COMPONENT(SceneReference, BM_FIELD(Scene));

}  // namespace bm
