// Model-space (skeleton root space) placement of single joints of a local pose, for the IK
// solvers, which change a few joints and must not recompute the whole hierarchy.
#pragma once

#include "engine/animation/JointPose.h"
#include "engine/animation/Skeleton.h"

#include <span>

namespace bm {

struct ModelJoint {
    float3 Position{0.0f};
    quaternion Rotation = quaternion::identity();
    float3 Scale{1.0f};
};

// Walks from the root down to `joint`. Scale is taken per axis, as if no joint were sheared.
ModelJoint ModelSpaceOf(const Skeleton& skeleton, std::span<const JointPose> localPose, size_t joint);

// The model-space rotation of the joint's parent (the identity for a root).
quaternion ParentModelRotation(const Skeleton& skeleton, std::span<const JointPose> localPose, size_t joint);

// The shortest rotation turning unit vector `from` onto unit vector `to`.
quaternion FromToRotation(const float3& from, const float3& to);

}  // namespace bm
