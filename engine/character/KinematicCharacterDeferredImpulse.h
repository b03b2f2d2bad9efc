// A push the character gives another body during its update, kept until a single-threaded pass
// applies it (characters update in parallel and never write other entities).
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace bm {

struct KinematicCharacterDeferredImpulse {
    Entity OnEntity;
    float3 LinearVelocityChange{};
    float3 AtPosition{};
};

BM_BUFFER(KinematicCharacterDeferredImpulse,
          BM_FIELD(OnEntity, DontReplicate()),
          BM_FIELD(LinearVelocityChange, DontReplicate()),
          BM_FIELD(AtPosition, DontReplicate()));

}  // namespace bm
