// One element per map on the GameResources entity, indexed by the Map value: the map's scene.
#pragma once

#include "engine/content/EntitySceneReference.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct GameSceneBuffer {
    bm::EntitySceneReference GameScene;
};
BM_BUFFER(GameSceneBuffer, BM_FIELD(GameScene));

}  // namespace game
