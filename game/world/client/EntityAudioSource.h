// The audio source attached to an entity (a character or a weapon plays its sounds from it).
#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <memory>

namespace bm {
class World;
}

namespace game {

struct EntityAudioSource {
    std::shared_ptr<bm::AudioSource> Source;
};

BM_MANAGED_COMPONENT(EntityAudioSource);

// The source on `entity`, placed where the entity is, or null when it has none.
bm::AudioSource* FindEntityAudioSource(bm::World& world, bm::Entity entity);

}  // namespace game
