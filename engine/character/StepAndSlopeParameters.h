// Tuning of how a character body climbs steps and treats changes of slope; each character
// component carries one and hands it to the package's grounding and movement stages.
#pragma once

#include "engine/ecs/TypeDescription.h"

namespace bm {

struct StepAndSlopeParameters {
    bool HandleSteps = false;
    float MaxStepHeight = 0.0f;
    float ExtraStepCheckDistance = 0.0f;
    float StepGroundingCheckWidth = 0.0f;
    bool PreventGroundingOnSlopeChange = false;
    bool LimitDownwardSlopeChange = false;
    float MaxDownwardSlopeChangeDegrees = 0.0f;
    bool ConstrainVelocityToGroundPlane = false;
};

BM_STRUCT(StepAndSlopeParameters,
          BM_FIELD(HandleSteps, DontReplicate()),
          BM_FIELD(MaxStepHeight, DontReplicate()),
          BM_FIELD(ExtraStepCheckDistance, DontReplicate()),
          BM_FIELD(StepGroundingCheckWidth, DontReplicate()),
          BM_FIELD(PreventGroundingOnSlopeChange, DontReplicate()),
          BM_FIELD(LimitDownwardSlopeChange, DontReplicate()),
          BM_FIELD(MaxDownwardSlopeChangeDegrees, DontReplicate()),
          BM_FIELD(ConstrainVelocityToGroundPlane, DontReplicate()));

}  // namespace bm
