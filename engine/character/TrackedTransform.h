// The pose of a character at the last two fixed steps, so that variable-rate code (rotation,
// cameras) can take its share of a movement that happened at the fixed rate.
#pragma once

#include "engine/character/RigidTransform.h"
#include "engine/ecs/TypeDescription.h"

namespace bm {

struct TrackedTransform {
    RigidTransform CurrentFixedRateTransform{};
    RigidTransform PreviousFixedRateTransform{};
};

// The previous pose is rebuilt by each side's own fixed step; only the current one is sent.
BM_COMPONENT(TrackedTransform,
             BM_FIELD(CurrentFixedRateTransform),
             BM_FIELD(PreviousFixedRateTransform, DontReplicate()));

}  // namespace bm
