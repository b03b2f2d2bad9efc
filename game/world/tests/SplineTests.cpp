// The spline's curve through its knots, its tangent, and the nearest-point search against a
// dense brute-force sampling.
#include "game/world/Spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// Builds splines from plain knot lists and checks position, tangent and nearest point against
// independent results. The parameter t covers the whole curve from 0 to 1, with an equal share for
// each segment whatever its length. The expected values are the knots themselves, a numeric
// derivative and a dense sampling, so the tests do not depend on how the curve is computed.
Spline MakeSpline(std::vector<bm::float3> knots, bool closed) {
    Spline spline;
    spline.Knots = std::move(knots);
    spline.Closed = closed;
    return spline;
}

void ExpectNear(const bm::float3& actual, const bm::float3& expected, float tolerance, const std::string& what) {
    EXPECT_LT(bm::math::distance(actual, expected), tolerance) << what << ": (" << actual.x << ", " << actual.y << ", "
                                                               << actual.z << ")";
}

const std::vector<bm::float3> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

TEST(SplineTest, CurvePassesThroughEveryKnotAndOpenEndsStayPut) {
    for (const bool closed : {false, true}) {
        const Spline spline = MakeSpline(kSquare, closed);
        // Four knots make three segments when open and four when closed, the last leading back to
        // the first knot. Knot 2 is therefore at t = 2/3 on the open curve and at 0.5 on the
        // closed one.
        const float segments = static_cast<float>(spline.SegmentCount());
        for (size_t i = 0; i < kSquare.size(); ++i) {
            ExpectNear(spline.EvaluatePosition(static_cast<float>(i) / segments), kSquare[i], 1e-4f,
                       (closed ? "closed knot " : "open knot ") + std::to_string(i));
        }
        // Past the ends an open curve holds its end knots; a closed one comes round again.
        ExpectNear(spline.EvaluatePosition(1.0f), closed ? kSquare[0] : kSquare[3], 1e-4f, "t = 1");
        ExpectNear(spline.EvaluatePosition(-0.5f), closed ? spline.EvaluatePosition(0.5f) : kSquare[0], 1e-4f, "t = -0.5");
    }
}

TEST(SplineTest, TangentIsTheDerivativeOfThePosition) {
    const Spline spline = MakeSpline(kSquare, true);
    for (const float t : {0.05f, 0.3f, 0.5f, 0.77f}) {
        // A central difference over a small step, with a tolerance of 5% of its length for the
        // approximation. On the closed square t = 0.5 falls exactly on knot 2, so the smooth
        // passage from one segment to the next is checked too.
        const float h = 1e-3f;
        const bm::float3 numeric = (spline.EvaluatePosition(t + h) - spline.EvaluatePosition(t - h)) / (2.0f * h);
        ExpectNear(spline.EvaluateTangent(t), numeric, 0.05f * bm::math::length(numeric), "t = " + std::to_string(t));
    }
    // A straight run of evenly spaced knots moves at a constant rate: length per unit of t.
    const Spline line = MakeSpline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, false);
    // The line is 10 long over the whole range of t, hence 10. A rate per segment would give 5.
    ExpectNear(line.EvaluateTangent(0.4f), {10, 0, 0}, 1e-3f, "straight line");
}

TEST(SplineTest, NearestPointMatchesADenseSearch) {
    const Spline spline = MakeSpline({{0, 0, 0}, {8, 0, 3}, {12, 2, 12}, {4, 0, 18}, {-6, 0, 14}}, false);
    const bm::float3 probes[] = {{4, 0, -3}, {15, 1, 8}, {-10, 0, 20}, {5, 5, 10}, {-3, 0, -3}, {9, 0, 16}};
    for (const bm::float3& probe : probes) {
        float best = std::numeric_limits<float>::max();
        // Samples on the curve can never be nearer than the true nearest point, so the dense
        // result is at most slightly too large.
        for (int i = 0; i <= 20000; ++i) best = std::min(best, bm::math::distance(spline.EvaluatePosition(float(i) / 20000.0f), probe));
        const Spline::NearestPoint found = spline.GetNearestPoint(probe);
        EXPECT_NEAR(found.Distance, best, 0.02f) << probe.x << ", " << probe.y << ", " << probe.z;
        // The returned T and Position must describe the same point of the curve.
        ExpectNear(spline.EvaluatePosition(found.T), found.Position, 1e-4f, "position at the found t");
    }
}

TEST(SplineTest, DegenerateSplinesGiveTheirOnlyPoint) {
    const Spline none;
    EXPECT_EQ(none.EvaluatePosition(0.5f), bm::float3(0.0f));
    EXPECT_EQ(none.GetNearestPoint({1, 2, 3}).Position, bm::float3(0.0f));
    const Spline one = MakeSpline({{2, 0, 2}}, false);
    EXPECT_EQ(one.EvaluatePosition(0.7f), bm::float3(2, 0, 2));
    EXPECT_EQ(one.EvaluateTangent(0.7f), bm::float3(0.0f));
    EXPECT_FLOAT_EQ(one.GetNearestPoint({2, 0, 5}).Distance, 3.0f);
    // Two knots in one place make a segment of zero length, where a projection onto the segment
    // would divide by zero.
    const Spline stacked = MakeSpline({{1, 1, 1}, {1, 1, 1}}, false);
    EXPECT_EQ(stacked.GetNearestPoint({4, 5, 1}).Position, bm::float3(1, 1, 1));
}

}  // namespace
}  // namespace game
