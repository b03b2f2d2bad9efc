// The projectile systems of every server and client world, for the program's registration.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

void RegisterProjectileSystems(bm::SystemRegistry& registry);

}  // namespace game
