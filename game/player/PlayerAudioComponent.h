// Names the entity whose audio source plays a character's sounds.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct PlayerAudioComponent {
    bm::Entity AudioSourceEntity;
};

BM_COMPONENT(PlayerAudioComponent, BM_FIELD(AudioSourceEntity, bm::DontReplicate()));

}  // namespace game
