// On the scene entity: how far its load is.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace bm {

enum class EntitySceneState : uint8_t { Loading, Loaded, Failed };

struct SceneLoadState {
    EntitySceneState State = EntitySceneState::Loading;
};
BM_COMPONENT(SceneLoadState, BM_FIELD(State));

}  // namespace bm
