// What an animator state plays: one clip, or a blend tree (1D on one float parameter, or 2D on two
// by inverse squared distance) whose children are motions again.
#pragma once

#include "engine/animation/AnimatorParameter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace bm {

class AnimationClip;

struct ClipWeight {
    uint32_t Clip = 0;  // index into the controller's clips
    float Weight = 0.0f;
};

struct AnimatorMotion {
    enum class Kind : uint8_t { Clip, BlendTree1D, BlendTree2D };

    struct Child {
        float Threshold = 0.0f;        // 1D: strictly increasing over the children
        float PositionX = 0.0f;        // 2D
        float PositionY = 0.0f;
        const AnimatorMotion* Motion = nullptr;  // owned by the controller
    };

    Kind Type = Kind::Clip;
    uint32_t Clip = 0;
    uint32_t ParameterX = 0;  // float parameters the tree blends on
    uint32_t ParameterY = 0;
    std::vector<Child> Children;

    // Appends the clips this motion plays with `weight` shared among them.
    void CollectWeights(std::span<const AnimatorParameterValue> parameters, float weight,
                        std::vector<ClipWeight>& out) const;
};

}  // namespace bm
