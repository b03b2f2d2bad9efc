// Baking of ParticleAuthoring.
#include "game/world/ParticleAuthoring.h"

#include "engine/content/Baker.h"
#include "game/world/Particle.h"

namespace game {

// Adds a default particle, with zero lifetime, scale, velocity and age, to a movable entity.
void ParticleAuthoring::Baker::Bake(bm::Baker& baker) {
    baker.AddComponent(baker.GetEntity(bm::TransformUsage::Dynamic), Particle{});
}

}  // namespace game
