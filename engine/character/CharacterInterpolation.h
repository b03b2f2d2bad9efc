// Render-time smoothing of a predicted character between its last two fixed steps; only
// predicting clients keep it, so servers and interpolated ghosts pay nothing.
#pragma once

#include "engine/character/RigidTransform.h"
#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace bm {

struct CharacterInterpolation {
    RigidTransform InterpolationFromTransform{};
    bool InterpolatePosition = true;
    bool InterpolateRotation = false;
    bool SkipNextInterpolation = false;  // a teleport: show the new pose at once
};

BM_COMPONENT(CharacterInterpolation,
             BM_FIELD(InterpolationFromTransform, DontReplicate()),
             BM_FIELD(InterpolatePosition, DontReplicate()),
             BM_FIELD(InterpolateRotation, DontReplicate()),
             BM_FIELD(SkipNextInterpolation, DontReplicate()));

}  // namespace bm
