// The weapon and grenade a character has equipped, and the weapon it was last set up with, so
// that equipping notices a swap.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct ActiveWeapon {
    ::bm::Entity Entity;
    ::bm::Entity GrenadeEntity;
    uint32_t WeaponIndex = 0;  // into the weapon template list
    ::bm::Entity PreviousEntity;
};

BM_COMPONENT(ActiveWeapon,
             BM_FIELD(Entity),
             BM_FIELD(GrenadeEntity),
             BM_FIELD(WeaponIndex),
             BM_FIELD(PreviousEntity, bm::DontReplicate()));

}  // namespace game
