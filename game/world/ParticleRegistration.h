// The burst-particle system of every world, for the program's registration.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace game {

void RegisterParticleSystems(bm::SystemRegistry& registry);

}  // namespace game
