// Two-bone IK (shoulder, elbow, hand): the hand reaches for a target position and rotation, the
// elbow bends toward a hint. Targets and hint are in model space.
#pragma once

#include "engine/animation/JointPose.h"
#include "engine/animation/Skeleton.h"

#include <span>

namespace bm {

struct TwoBoneIKSettings {
    float3 Target{0.0f};
    quaternion TargetRotation = quaternion::identity();
    float3 Hint{0.0f};
    float PositionWeight = 0.0f;  // 0 keeps the animated hand position, 1 reaches the target
    float RotationWeight = 0.0f;  // 0 keeps the animated hand rotation, 1 takes TargetRotation
    float HintWeight = 0.0f;      // 0 bends as animated, 1 bends toward Hint
    bool HasTarget = true;        // false: nothing to reach, the animated chain is kept
    bool HasHint = true;          // false: the chain bends as animated
};

// Rewrites the local rotations of the chain's three joints. A target out of reach stretches the
// chain straight toward it; one closer than the bones allow folds the chain as far as it goes.
void SolveTwoBoneIK(const Skeleton& skeleton, const TwoBoneIKChain& chain, const TwoBoneIKSettings& settings,
                    std::span<JointPose> localPose);

}  // namespace bm
