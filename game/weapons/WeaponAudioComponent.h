// Names the entity whose audio source plays a weapon's sounds.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct WeaponAudioComponent {
    ::bm::Entity AudioSourceEntity;
};

BM_COMPONENT(WeaponAudioComponent, BM_FIELD(AudioSourceEntity, bm::DontReplicate()));

}  // namespace game
