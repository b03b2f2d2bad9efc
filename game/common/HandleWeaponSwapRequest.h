// A weapon change asked for by the menus, moved into the client world for its weapon-swap system.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct HandleWeaponSwapRequest {
    int32_t NewWeaponIndex = 0;
};
BM_COMPONENT(HandleWeaponSwapRequest, BM_FIELD(NewWeaponIndex));

}  // namespace game
