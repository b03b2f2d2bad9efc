// Analytic two-bone IK: law of cosines for the bend, the pole direction from the hint.
#include "engine/animation/TwoBoneIK.h"

#include "engine/animation/ModelSpace.h"

#include <algorithm>
#include <cmath>

namespace bm {
namespace {

// Keeps the solution off the exactly straight and exactly folded chain, where the bend plane is
// undefined and the elbow would snap.
constexpr float kReachMargin = 1e-4f;

// Applies a model-space rotation `delta` to a joint whose parent's model rotation is `parent`.
quaternion ApplyModelDelta(const quaternion& parent, const quaternion& delta, const quaternion& jointModel) {
    return math::normalize(math::mul(math::inverse(parent), math::mul(delta, jointModel)));
}

}  // namespace

void SolveTwoBoneIK(const Skeleton& skeleton, const TwoBoneIKChain& chain, const TwoBoneIKSettings& settings,
                    std::span<JointPose> localPose) {
    const float positionWeight = std::clamp(settings.PositionWeight, 0.0f, 1.0f);
    const float rotationWeight = std::clamp(settings.RotationWeight, 0.0f, 1.0f);
    const float hintWeight = settings.HasHint ? std::clamp(settings.HintWeight, 0.0f, 1.0f) : 0.0f;
    if ((positionWeight <= 0.0f && rotationWeight <= 0.0f) || !settings.HasTarget) return;
    const size_t rootJoint = static_cast<size_t>(chain.Root);
    const size_t midJoint = static_cast<size_t>(chain.Mid);
    const size_t tipJoint = static_cast<size_t>(chain.Tip);

    const ModelJoint root = ModelSpaceOf(skeleton, localPose, rootJoint);
    const ModelJoint mid = ModelSpaceOf(skeleton, localPose, midJoint);
    const ModelJoint tip = ModelSpaceOf(skeleton, localPose, tipJoint);
    const float3 a = root.Position;
    const float3 b = mid.Position;
    const float3 c = tip.Position;
    const float upper = math::distance(a, b);
    const float lower = math::distance(b, c);
    if (upper < 1e-6f || lower < 1e-6f) return;

    if (positionWeight > 0.0f) {
        const float3 target = math::lerp(c, settings.Target, positionWeight);
        const float3 toTarget = target - a;
        const float targetDistance = math::length(toTarget);
        const float3 dir = targetDistance > 1e-6f ? toTarget / targetDistance : math::normalize(c - a);
        const float reach = std::clamp(targetDistance, std::abs(upper - lower) + kReachMargin, upper + lower - kReachMargin);

        // Pole: where the elbow points, taken from the animated elbow and moved toward the hint.
        float3 pole = math::lerp(b - a, settings.Hint - a, hintWeight);
        pole = pole - dir * math::dot(pole, dir);
        if (math::lengthsq(pole) < 1e-10f) {
            pole = (b - a) - dir * math::dot(b - a, dir);
            if (math::lengthsq(pole) < 1e-10f) pole = math::cross(dir, std::abs(dir.y) < 0.99f ? math::up() : math::right());
        }
        pole = math::normalize(pole);

        const float cosRoot = std::clamp((upper * upper + reach * reach - lower * lower) / (2.0f * upper * reach), -1.0f, 1.0f);
        const float sinRoot = std::sqrt(std::max(0.0f, 1.0f - cosRoot * cosRoot));
        const float3 newMid = a + upper * (dir * cosRoot + pole * sinRoot);
        const float3 newTip = a + dir * reach;

        const quaternion rootDelta = FromToRotation(math::normalize(b - a), math::normalize(newMid - a));
        const quaternion rootParent = ParentModelRotation(skeleton, localPose, rootJoint);
        localPose[rootJoint].Rotation = ApplyModelDelta(rootParent, rootDelta, root.Rotation);

        // After turning the root, the animated hand sits at a + rootDelta·(c − a).
        const float3 movedTip = a + math::rotate(rootDelta, c - a);
        const quaternion midDelta = FromToRotation(math::normalize(movedTip - newMid), math::normalize(newTip - newMid));
        const quaternion newRootModel = math::mul(rootDelta, root.Rotation);
        const quaternion newMidModel = math::mul(midDelta, math::mul(rootDelta, mid.Rotation));
        localPose[midJoint].Rotation = math::normalize(math::mul(math::inverse(newRootModel), newMidModel));
    }

    // The hand keeps its animated model rotation through the arm's change unless told otherwise.
    const quaternion midModel = ModelSpaceOf(skeleton, localPose, midJoint).Rotation;
    const quaternion handModel = math::slerp(tip.Rotation, settings.TargetRotation, rotationWeight);
    localPose[tipJoint].Rotation = math::normalize(math::mul(math::inverse(midModel), handModel));
}

}  // namespace bm
