// Aim IK: one joint turns so that its aim axis points at a model-space target.
#pragma once

#include "engine/animation/JointPose.h"
#include "engine/animation/Skeleton.h"

#include <span>

namespace bm {

struct AimIKSettings {
    float3 Target{0.0f, 0.0f, 1.0f};
    float Weight = 0.0f;  // 0 keeps the animated rotation, 1 aims fully
    bool HasTarget = true;  // false: nothing to aim at, the animated rotation is kept
};

void SolveAimIK(const Skeleton& skeleton, const AimIKJoint& aim, const AimIKSettings& settings,
                std::span<JointPose> localPose);

}  // namespace bm
