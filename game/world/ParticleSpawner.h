// A burst effect waiting to start: the particle template, how many to make, and the ranges their
// lifetime, size and speed are drawn from.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

struct ParticleSpawner {
    bm::Entity ParticlePrefab;
    int32_t ParticleCount = 0;
    glm::vec2 ParticleLifetimeMinMax{0.0f};  // seconds: min, max
    glm::vec2 ParticleScaleMinMax{0.0f};
    glm::vec2 ParticleSpeedMinMax{0.0f};
};

BM_COMPONENT(ParticleSpawner,
             BM_FIELD(ParticlePrefab, bm::DontReplicate()),
             BM_FIELD(ParticleCount, bm::DontReplicate()),
             BM_FIELD(ParticleLifetimeMinMax, bm::DontReplicate()),
             BM_FIELD(ParticleScaleMinMax, bm::DontReplicate()),
             BM_FIELD(ParticleSpeedMinMax, bm::DontReplicate()));

}  // namespace game
