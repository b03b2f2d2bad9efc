// Registration of the burst particles.
#include "game/world/ParticleRegistration.h"

#include "game/world/ParticleSystem.h"

namespace game {

void RegisterParticleSystems(bm::SystemRegistry& registry) { registry.Add<ParticleSystem>(); }

}  // namespace game
