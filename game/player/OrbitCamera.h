// The orbit camera of a player: its settings and its yaw, pitch and distance. Simulated with
// prediction and replicated, because the character's aim and facing derive from it.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

namespace game {

struct OrbitCamera {
    float RotationSpeed = 0.0f;  // degrees per unit of look input
    float MaxVAngle = 0.0f;
    float MinVAngle = 0.0f;
    bool RotateWithCharacterParent = false;
    float MinDistance = 0.0f;
    float MaxDistance = 0.0f;
    float DistanceMovementSpeed = 0.0f;
    float DistanceMovementSharpness = 0.0f;
    float ObstructionRadius = 0.0f;  // 0 or less: no obstruction
    float ObstructionInnerSmoothingSharpness = 0.0f;
    float ObstructionOuterSmoothingSharpness = 0.0f;
    bool PreventFixedUpdateJitter = false;
    float RotationSmoothingSpeed = 0.0f;  // not read
    float PositionSmoothingSpeed = 0.0f;  // not read
    float TargetDistance = 0.0f;  // wanted distance after zoom
    float SmoothedTargetDistance = 0.0f;
    float ObstructedDistance = 0.0f;
    float PitchAngle = 0.0f;  // degrees; positive looks down
    bm::float3 PlanarForward{};  // yaw as a unit direction
    bm::float3 ForwardDirection{};  // look point: final position plus 10 units forward
};

// The settings come from the template and the smoothed distances from each side's late update;
// only the pose the aim derives from is sent.
BM_COMPONENT(OrbitCamera,
             BM_FIELD(RotationSpeed, bm::DontReplicate()),
             BM_FIELD(MaxVAngle, bm::DontReplicate()),
             BM_FIELD(MinVAngle, bm::DontReplicate()),
             BM_FIELD(RotateWithCharacterParent, bm::DontReplicate()),
             BM_FIELD(MinDistance, bm::DontReplicate()),
             BM_FIELD(MaxDistance, bm::DontReplicate()),
             BM_FIELD(DistanceMovementSpeed, bm::DontReplicate()),
             BM_FIELD(DistanceMovementSharpness, bm::DontReplicate()),
             BM_FIELD(ObstructionRadius, bm::DontReplicate()),
             BM_FIELD(ObstructionInnerSmoothingSharpness, bm::DontReplicate()),
             BM_FIELD(ObstructionOuterSmoothingSharpness, bm::DontReplicate()),
             BM_FIELD(PreventFixedUpdateJitter, bm::DontReplicate()),
             BM_FIELD(RotationSmoothingSpeed, bm::DontReplicate()),
             BM_FIELD(PositionSmoothingSpeed, bm::DontReplicate()),
             BM_FIELD(TargetDistance),
             BM_FIELD(SmoothedTargetDistance, bm::DontReplicate()),
             BM_FIELD(ObstructedDistance, bm::DontReplicate()),
             BM_FIELD(PitchAngle),
             BM_FIELD(PlanarForward),
             BM_FIELD(ForwardDirection));

}  // namespace game
