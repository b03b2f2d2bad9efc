// A heal particle following its character for a fixed time.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct CharacterParticleEffect {
    bm::Entity parentEntity;
    float duration = 0.0f;  // seconds it lives
    float elapsedTime = 0.0f;
};
BM_COMPONENT(CharacterParticleEffect, BM_FIELD(parentEntity), BM_FIELD(duration), BM_FIELD(elapsedTime));

}  // namespace game
