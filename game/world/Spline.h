// A smooth curve through control points (uniform Catmull-Rom), open or closed, evaluated by one
// parameter t in [0, 1] over the whole curve, with a nearest-point search for riders of the curve.
#pragma once

#include "engine/math/Math.h"

#include <vector>

namespace game {

class Spline {
public:
    struct NearestPoint {
        bm::float3 Position{0.0f};
        float T = 0.0f;
        float Distance = 0.0f;
    };

    std::vector<bm::float3> Knots;
    // A closed curve runs from the last knot back to the first.
    bool Closed = false;

    size_t SegmentCount() const;
    // The curve's point at t (clamped to [0, 1], wrapped for a closed curve); the knot itself for
    // a single knot, zero for none.
    bm::float3 EvaluatePosition(float t) const;
    // The derivative of the position by t; zero where the curve has no length.
    bm::float3 EvaluateTangent(float t) const;
    // The curve's point nearest `point`: `resolution` samples per segment, then `iterations`
    // passes that sample again around the best so far, each over a window `resolution` times
    // narrower.
    NearestPoint GetNearestPoint(const bm::float3& point, int resolution = 4, int iterations = 2) const;

private:
    // The segment holding t and the parameter within it.
    void Locate(float t, size_t& segment, float& local) const;
    bm::float3 Knot(long index) const;
};

}  // namespace game
