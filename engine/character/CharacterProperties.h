// How a character body meets the world: its grounding, snapping, skin, decollision, pushing and
// client interpolation settings. The capsule it casts is its physics collider.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace bm {

struct CharacterProperties {
    bool EvaluateGrounding = true;
    bool SnapToGround = true;
    float GroundSnappingDistance = 0.5f;
    float MaxGroundedSlopeDegrees = 45.0f;
    bool DetectMovementCollisions = true;
    bool DecollideFromOverlaps = true;
    float CollisionSkinWidth = 0.02f;
    int32_t MaxContinuousCollisionsIterations = 8;
    int32_t MaxOverlapDecollisionIterations = 2;
    bool DiscardMovementWhenExceedMaxIterations = true;
    bool KillVelocityWhenExceedMaxIterations = true;
    bool SimulateDynamicBody = true;  // push the bodies it walks into and stands on
    float Mass = 1.0f;
    bool InterpolatePosition = true;  // on clients that predict it
    bool InterpolateRotation = false;
};

BM_COMPONENT(CharacterProperties,
             BM_FIELD(EvaluateGrounding, DontReplicate()),
             BM_FIELD(SnapToGround, DontReplicate()),
             BM_FIELD(GroundSnappingDistance, DontReplicate()),
             BM_FIELD(MaxGroundedSlopeDegrees, DontReplicate()),
             BM_FIELD(DetectMovementCollisions, DontReplicate()),
             BM_FIELD(DecollideFromOverlaps, DontReplicate()),
             BM_FIELD(CollisionSkinWidth, DontReplicate()),
             BM_FIELD(MaxContinuousCollisionsIterations, DontReplicate()),
             BM_FIELD(MaxOverlapDecollisionIterations, DontReplicate()),
             BM_FIELD(DiscardMovementWhenExceedMaxIterations, DontReplicate()),
             BM_FIELD(KillVelocityWhenExceedMaxIterations, DontReplicate()),
             BM_FIELD(SimulateDynamicBody, DontReplicate()),
             BM_FIELD(Mass, DontReplicate()),
             BM_FIELD(InterpolatePosition, DontReplicate()),
             BM_FIELD(InterpolateRotation, DontReplicate()));

}  // namespace bm
