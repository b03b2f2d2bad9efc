// The client's weapon and projectile visual systems, for the client program's registration.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

void RegisterWeaponVisualSystems(bm::SystemRegistry& registry);

}  // namespace game
