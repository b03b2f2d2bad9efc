// On a character: the entity whose transform its orbit camera circles instead of its own.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct CameraTarget {
    bm::Entity TargetEntity;
};

BM_COMPONENT(CameraTarget, BM_FIELD(TargetEntity, bm::DontReplicate()));

}  // namespace game
