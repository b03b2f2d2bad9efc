// A joint's local transform (translation, rotation, scale) and the blends the animator uses.
#pragma once

#include "engine/math/Math.h"

namespace bm {

struct JointPose {
    float3 Translation{0.0f};
    quaternion Rotation = quaternion::identity();
    float3 Scale{1.0f};

    float4x4 ToMatrix() const { return math::TRS(Translation, Rotation, Scale); }
};

// Moves `from` toward `to` by `weight` (0 keeps `from`, 1 gives `to`).
inline JointPose Blend(const JointPose& from, const JointPose& to, float weight) {
    return JointPose{math::lerp(from.Translation, to.Translation, weight),
                     math::nlerp(from.Rotation, to.Rotation, weight), math::lerp(from.Scale, to.Scale, weight)};
}

}  // namespace bm
