// On a baked decoration entity until its copies have been made in the client world.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "game/world/MeshInstancePositions.h"

#include <memory>

namespace game {

struct MeshInstanceData {
    std::shared_ptr<const MeshInstancePositions> PositionBlob;
};
BM_MANAGED_COMPONENT(MeshInstanceData);

}  // namespace game
