// Where the copies of an instanced decoration go: baked once, shared read-only by every holder.
#pragma once

#include "engine/math/Math.h"

#include <vector>

namespace game {

struct MeshInstancePositions {
    std::vector<bm::float3> Positions;
};

}  // namespace game
