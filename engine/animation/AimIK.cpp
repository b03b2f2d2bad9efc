// Aim IK by the shortest turn of the aim axis onto the target direction.
#include "engine/animation/AimIK.h"

#include "engine/animation/ModelSpace.h"

#include <algorithm>

namespace bm {

void SolveAimIK(const Skeleton& skeleton, const AimIKJoint& aim, const AimIKSettings& settings,
                std::span<JointPose> localPose) {
    const float weight = std::clamp(settings.Weight, 0.0f, 1.0f);
    if (weight <= 0.0f || !settings.HasTarget) return;
    const size_t joint = static_cast<size_t>(aim.Joint);
    const ModelJoint m = ModelSpaceOf(skeleton, localPose, joint);
    const float3 toTarget = settings.Target - m.Position;
    // A target on the joint itself gives no direction to aim along.
    if (math::lengthsq(toTarget) < 1e-10f) return;
    const float3 current = math::normalize(math::rotate(m.Rotation, aim.Axis));
    const quaternion delta = math::slerp(quaternion::identity(), FromToRotation(current, math::normalize(toTarget)), weight);
    const quaternion parent = ParentModelRotation(skeleton, localPose, joint);
    localPose[joint].Rotation = math::normalize(math::mul(math::inverse(parent), math::mul(delta, m.Rotation)));
}

}  // namespace bm
