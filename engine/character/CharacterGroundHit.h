// The surface a character body stands on, as its grounding found it.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace bm {

struct CharacterGroundHit {
    ::bm::Entity Entity;  // Null: no ground
    float3 Position{};
    float3 Normal{};
};

BM_STRUCT(CharacterGroundHit, BM_FIELD(Entity), BM_FIELD(Position), BM_FIELD(Normal));

}  // namespace bm
