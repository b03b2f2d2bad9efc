// Blend tree weights.
#include "engine/animation/AnimatorMotion.h"

#include <algorithm>

namespace bm {
namespace {

// An index past the end reads as 0, so a short parameter span shifts the blend instead of reading
// out of bounds.
float FloatOf(std::span<const AnimatorParameterValue> parameters, uint32_t index) {
    return index < parameters.size() ? parameters[index].Float : 0.0f;
}

}  // namespace

// Splits `weight` on the way down, so the appended weights add up to it apart from rounding. `out`
// is not cleared, and a clip reached by two branches appears twice.
void AnimatorMotion::CollectWeights(std::span<const AnimatorParameterValue> parameters, float weight,
                                    std::vector<ClipWeight>& out) const {
    if (weight <= 0.0f) return;
    if (Type == Kind::Clip) {
        out.push_back({Clip, weight});
        return;
    }
    if (Children.empty()) return;
    if (Type == Kind::BlendTree1D) {
        const float v = FloatOf(parameters, ParameterX);
        // Input outside the threshold range is held at the nearest end child, which also covers a
        // tree with a single child.
        if (v <= Children.front().Threshold) return Children.front().Motion->CollectWeights(parameters, weight, out);
        if (v >= Children.back().Threshold) return Children.back().Motion->CollectWeights(parameters, weight, out);
        for (size_t i = 0; i + 1 < Children.size(); ++i) {
            const Child& lo = Children[i];
            const Child& hi = Children[i + 1];
            if (v > hi.Threshold) continue;
            // With thresholds 0, 2, 6 and an input of 3, the pair 2 and 6 gives f = 0.25, so the
            // children get 0.75 and 0.25 of the weight.
            const float f = (v - lo.Threshold) / (hi.Threshold - lo.Threshold);
            lo.Motion->CollectWeights(parameters, weight * (1.0f - f), out);
            hi.Motion->CollectWeights(parameters, weight * f, out);
            return;
        }
        return;
    }
    // 2D: a child exactly at the input takes everything; otherwise weights go as 1 / distance².
    const float x = FloatOf(parameters, ParameterX);
    const float y = FloatOf(parameters, ParameterY);
    float total = 0.0f;
    float inverse[32];
    const size_t count = std::min<size_t>(Children.size(), std::size(inverse));
    for (size_t i = 0; i < count; ++i) {
        const float dx = x - Children[i].PositionX;
        const float dy = y - Children[i].PositionY;
        const float d2 = dx * dx + dy * dy;
        // Also keeps the division below away from zero.
        if (d2 < 1e-8f) return Children[i].Motion->CollectWeights(parameters, weight, out);
        inverse[i] = 1.0f / d2;
        total += inverse[i];
    }
    // Needs the finished total, hence the second loop. Children at distances 1 and 2 have inverses
    // 1 and 0.25, so they get 0.8 and 0.2.
    for (size_t i = 0; i < count; ++i) Children[i].Motion->CollectWeights(parameters, weight * inverse[i] / total, out);
}

}  // namespace bm
