// The weapon swap message from the client: the weapon it asks for.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace game {

struct PlayerWeaponChangeRequest {
    int32_t NewWeaponIndex = 0;
};
BM_COMPONENT(PlayerWeaponChangeRequest, BM_FIELD(NewWeaponIndex));

}  // namespace game
