// Model-space joint placement and the from-to rotation.
#include "engine/animation/ModelSpace.h"

#include <cmath>

namespace bm {

ModelJoint ModelSpaceOf(const Skeleton& skeleton, std::span<const JointPose> localPose, size_t joint) {
    // Collect the chain root-first; Skeleton refuses hierarchies deeper than this buffer.
    size_t chain[Skeleton::kMaxDepth];
    size_t count = 0;
    for (int32_t j = static_cast<int32_t>(joint); j >= 0 && count < std::size(chain); j = skeleton.Joint(j).Parent) {
        chain[count++] = static_cast<size_t>(j);
    }
    ModelJoint m;
    // The chain was filled from the joint upward, so it is read backward to start at the root.
    for (size_t i = count; i-- > 0;) {
        const JointPose& local = localPose[chain[i]];
        // Position comes first because it needs the parent's rotation and scale, which the next
        // two lines overwrite. Under an unrotated parent at x = 1 with scale 2, a local x of 3
        // lands at 7.
        m.Position = m.Position + math::rotate(m.Rotation, m.Scale * local.Translation);
        m.Rotation = math::mul(m.Rotation, local.Rotation);
        m.Scale = m.Scale * local.Scale;
    }
    return m;
}

quaternion ParentModelRotation(const Skeleton& skeleton, std::span<const JointPose> localPose, size_t joint) {
    const int32_t parent = skeleton.Joint(joint).Parent;
    return parent < 0 ? quaternion::identity() : ModelSpaceOf(skeleton, localPose, static_cast<size_t>(parent)).Rotation;
}

quaternion FromToRotation(const float3& from, const float3& to) {
    const float d = math::dot(from, to);
    if (d >= 1.0f - 1e-7f) return quaternion::identity();
    // Here the cross product and 1 + d both approach zero, leaving nothing to normalize in the
    // general case.
    if (d <= -1.0f + 1e-7f) {
        // Opposite: half a turn about any axis perpendicular to `from`.
        float3 axis = math::cross(float3(1.0f, 0.0f, 0.0f), from);
        // `from` lies along X, so its cross product with X vanishes and Y is used.
        if (math::lengthsq(axis) < 1e-6f) axis = math::cross(float3(0.0f, 1.0f, 0.0f), from);
        return quaternion::AxisAngle(math::normalize(axis), math::PI);
    }
    const float3 c = math::cross(from, to);
    // Normalizing this gives the half-angle form without trigonometry: at 90 degrees, d is 0 and
    // both parts become about 0.707.
    return math::normalize(quaternion(c.x, c.y, c.z, 1.0f + d));
}

}  // namespace bm
