// One particle of a burst: how long it lives, its size at birth, its straight-line velocity and
// its age.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct Particle {
    float Lifetime = 0.0f;  // seconds
    float StartingScale = 0.0f;
    bm::float3 Velocity{};  // units per second, in the parent's space when parented
    float CurrentLifetime = 0.0f;
};

BM_COMPONENT(Particle,
             BM_FIELD(Lifetime, bm::DontReplicate()),
             BM_FIELD(StartingScale, bm::DontReplicate()),
             BM_FIELD(Velocity, bm::DontReplicate()),
             BM_FIELD(CurrentLifetime, bm::DontReplicate()));

}  // namespace game
