// The pose of a character at the last two fixed steps, so that variable-rate code (rotation,
// cameras) can take its share of a movement that happened at the fixed rate.
#pragma once

#include "engine/character/RigidTransform.h"
#include "engine/ecs/TypeDescription.h"

namespace bm {

struct TrackedTransform {
    RigidTransform CurrentFixedRateTransform{};
    RigidTransform PreviousFixedRateTransform{};
    // Whether a fixed step has taken a pose yet. Until one has, the poses above are whatever the
    // entity was made with, not where it was: its first step takes its pose for both, so that an
    // entity spawned or placed somewhere does not seem to have travelled there in one step (and
    // fling whoever stands on it at that speed).
    bool Tracking = false;
};

// The previous pose is rebuilt by each side's own fixed step; only the current one is sent.
BM_COMPONENT(TrackedTransform,
             BM_FIELD(CurrentFixedRateTransform),
             BM_FIELD(PreviousFixedRateTransform, DontReplicate()),
             BM_FIELD(Tracking, DontReplicate()));

}  // namespace bm
