// The server's confirmation of a weapon swap, sent to the connection that asked.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct WeaponSwapConfirmation {
    int32_t NewWeaponIndex = 0;
};
BM_COMPONENT(WeaponSwapConfirmation, BM_FIELD(NewWeaponIndex));

}  // namespace game
