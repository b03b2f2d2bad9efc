// The burst-particle system of every world and its bakers, for the program's registration.
#pragma once

#include "engine/ecs/SystemBase.h"

namespace bm {
class BakerRegistry;
}

namespace game {

void RegisterParticleSystems(bm::SystemRegistry& registry);
void RegisterParticleBakers(bm::BakerRegistry& registry);

}  // namespace game
