// The buffer of the entities a scene load made, on the scene entity.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace bm {

// The entities a load made, in creation order; unloading destroys them.
struct SceneBakedEntity {
    Entity Value;
};
BM_BUFFER(SceneBakedEntity, BM_FIELD(Value));

}  // namespace bm
