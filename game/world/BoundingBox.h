// An entity's box in its own space, baked from its mesh's bounds; read by culling tools.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct BoundingBox {
    bm::float3 Min{0.0f};
    bm::float3 Max{0.0f};
};
BM_COMPONENT(BoundingBox, BM_FIELD(Min, bm::DontReplicate()), BM_FIELD(Max, bm::DontReplicate()));

}  // namespace game
