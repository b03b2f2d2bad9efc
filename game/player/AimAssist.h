// Aim assist of a character: the cone and range in which a target can be locked, and the locked
// target. Only the target is sent; the server decides it.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"

namespace game {

struct AimAssist {
    float Range = 0.0f;            // inclusive
    float DotProductRange = 0.0f;  // smallest cosine to a target that still counts as in the cone
    bm::Entity LockedTarget;
    float LockStrength = 0.0f;  // share of the way the camera turns toward the target per update
};

BM_COMPONENT(AimAssist,
             BM_FIELD(Range, bm::DontReplicate()),
             BM_FIELD(DotProductRange, bm::DontReplicate()),
             BM_FIELD(LockedTarget),
             BM_FIELD(LockStrength, bm::DontReplicate()));

}  // namespace game
