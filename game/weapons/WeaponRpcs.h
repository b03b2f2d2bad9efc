// The weapon swap messages: the client asks for a weapon, the server confirms the swap to the
// connection that asked.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct PlayerWeaponChangeRequest {
    int32_t NewWeaponIndex = 0;
};
BM_COMPONENT(PlayerWeaponChangeRequest, BM_FIELD(NewWeaponIndex));

struct WeaponSwapConfirmation {
    int32_t NewWeaponIndex = 0;
};
BM_COMPONENT(WeaponSwapConfirmation, BM_FIELD(NewWeaponIndex));

}  // namespace game
