// An entity the orbit camera's obstruction cast passes through.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct OrbitCameraIgnoredEntityBufferElement {
    bm::Entity Entity;
};

BM_BUFFER(OrbitCameraIgnoredEntityBufferElement, BM_FIELD(Entity, bm::DontReplicate()));

}  // namespace game
