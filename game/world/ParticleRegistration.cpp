// Registration of the burst particles.
#include "game/world/ParticleRegistration.h"

#include "engine/content/BakerRegistry.h"
#include "game/world/ParticleAuthoring.h"
#include "game/world/ParticleSpawnerAuthoring.h"
#include "game/world/ParticleSystem.h"

namespace game {

// Registers the particle system and the bakers for particles and their spawners. Each baker is
// stored under its authoring type's name, which ties authored content to the function that bakes
// it.
void RegisterParticleSystems(bm::SystemRegistry& registry) { registry.Add<ParticleSystem>(); }

void RegisterParticleBakers(bm::BakerRegistry& registry) {
    registry.Register(ParticleAuthoring::kTypeName, &ParticleAuthoring::Baker::Bake);
    registry.Register(ParticleSpawnerAuthoring::kTypeName, &ParticleSpawnerAuthoring::Baker::Bake);
}

}  // namespace game
