// Where a burst's particles hang: the entity they are parented to (a muzzle, say), or Null for
// particles placed in the world at the spawner's pose.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct ParticleSpawnerParent {
    bm::Entity ParentEntity;
};

BM_COMPONENT(ParticleSpawnerParent, BM_FIELD(ParentEntity, bm::DontReplicate()));

}  // namespace game
