// Catmull-Rom evaluation and the nearest-point search of Spline.
#include "game/world/Spline.h"

#include <algorithm>
#include <cmath>

namespace game {

// Evaluates the curve by mapping t to a segment and a local parameter, then blending the four
// knots around that segment with a cubic. Knot supplies neighbours beyond the ends, so end
// segments need no special case. The nearest-point search relies on the same evaluation, first
// over the whole curve and then in shrinking windows. Four knots make four segments when closed
// and three when open.
size_t Spline::SegmentCount() const {
    if (Knots.size() < 2) return 0;
    return Closed ? Knots.size() : Knots.size() - 1;
}

bm::float3 Spline::Knot(long index) const {
    const long count = static_cast<long>(Knots.size());
    // The remainder of a negative number is negative in C++, hence the added count: index -1 of 4
    // gives 3.
    if (Closed) return Knots[static_cast<size_t>(((index % count) + count) % count)];
    // Open ends continue in a straight line, so the curve leaves its end knots smoothly.
    if (index < 0) return Knots[0] * 2.0f - Knots[1];
    // Mirrors the last inner knot: ends of 3 and 5 continue at 7. This needs two knots, which the
    // callers ensure.
    if (index >= count) return Knots[static_cast<size_t>(count - 1)] * 2.0f - Knots[static_cast<size_t>(count - 2)];
    return Knots[static_cast<size_t>(index)];
}

void Spline::Locate(float t, size_t& segment, float& local) const {
    const size_t segments = SegmentCount();
    // Converting a non-finite value to an integer below would be undefined.
    if (!std::isfinite(t)) t = 0.0f;
    if (Closed) {
        t -= std::floor(t);
    } else {
        t = std::clamp(t, 0.0f, 1.0f);
    }
    const float scaled = t * static_cast<float>(segments);
    // At t = 1 on three open segments, scaled is 3; the cap gives segment 2 with local 1, the end
    // knot. At least one segment is required, or the subtraction wraps.
    segment = std::min(static_cast<size_t>(scaled), segments - 1);
    local = scaled - static_cast<float>(segment);
}

bm::float3 Spline::EvaluatePosition(float t) const {
    if (Knots.empty()) return bm::float3(0.0f);
    if (Knots.size() == 1) return Knots[0];
    size_t segment = 0;
    float u = 0.0f;
    Locate(t, segment, u);
    const long i = static_cast<long>(segment);
    const bm::float3 p0 = Knot(i - 1), p1 = Knot(i), p2 = Knot(i + 1), p3 = Knot(i + 2);
    const float u2 = u * u, u3 = u2 * u;
    // Yields p1 at u = 0 and p2 at u = 1, so the curve passes through its knots.
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

bm::float3 Spline::EvaluateTangent(float t) const {
    if (Knots.size() < 2) return bm::float3(0.0f);
    size_t segment = 0;
    float u = 0.0f;
    Locate(t, segment, u);
    const long i = static_cast<long>(segment);
    const bm::float3 p0 = Knot(i - 1), p1 = Knot(i), p2 = Knot(i + 1), p3 = Knot(i + 2);
    const bm::float3 perSegment = 0.5f * ((p2 - p0) + 2.0f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u +
                                          3.0f * (3.0f * p1 - p0 - 3.0f * p2 + p3) * u * u);
    // d/dt = d/du * segments, since u runs over one segment while t runs over 1/segments.
    return perSegment * static_cast<float>(SegmentCount());
}

Spline::NearestPoint Spline::GetNearestPoint(const bm::float3& point, int resolution, int iterations) const {
    NearestPoint best;
    if (Knots.empty()) return best;
    best.Position = EvaluatePosition(0.0f);
    best.Distance = bm::math::distance(best.Position, point);
    const size_t segments = SegmentCount();
    if (segments == 0) return best;

    resolution = std::max(resolution, 1);
    const int samples = static_cast<int>(segments) * resolution;
    const auto consider = [&](float t) {
        if (!Closed) t = std::clamp(t, 0.0f, 1.0f);
        const bm::float3 p = EvaluatePosition(t);
        const float d = bm::math::distance(p, point);
        // The strict comparison keeps the earlier sample on a tie; a closed curve's T is wrapped
        // back below 1.
        if (d < best.Distance) best = {p, Closed ? t - std::floor(t) : t, d};
    };
    for (int i = 0; i <= samples; ++i) consider(static_cast<float>(i) / static_cast<float>(samples));

    // One sample spacing to each side. With 3 segments and resolution 4 that is 1/12; the first
    // pass steps by 1/48, which becomes the next half window.
    float halfWindow = 1.0f / static_cast<float>(samples);
    for (int pass = 0; pass < iterations; ++pass) {
        // Held fixed for the pass, because consider may move best.T meanwhile.
        const float centre = best.T;
        const int steps = 2 * resolution;
        for (int i = 0; i <= steps; ++i) consider(centre - halfWindow + 2.0f * halfWindow * static_cast<float>(i) / static_cast<float>(steps));
        halfWindow /= static_cast<float>(resolution);
    }
    return best;
}

}  // namespace game
