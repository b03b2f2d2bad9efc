// One character template per selectable character on the GameResources entity, by visual index.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct PlayerVisuals {
    bm::Entity PlayerVisual;
};
BM_BUFFER(PlayerVisuals, BM_FIELD(PlayerVisual));

}  // namespace game
