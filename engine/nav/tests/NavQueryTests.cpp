// Path queries on the fixture meshes: nearest locations, corners around obstacles and across
// floors and links, the iteration budget, bad input, and the bounded query pool.
#include "NavTestFixtures.h"

#include "engine/core/Log.h"
#include "engine/nav/NavQuery.h"
#include "engine/nav/NavQueryPool.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace bm {
namespace {

using testing::BuildNavFixture;

// Runs nearest-point and path queries on small built meshes and checks outcomes, corners and flags
// against known geometry. Each test builds a mesh, keeps it alive, and creates a query or a pool
// over it. FindPath does a whole search in one call; the sliced form goes through FindNearest,
// BeginPath, UpdatePath, EndPath and StraightPath in that order. Expected numbers rest on the
// fixtures' sizes, such as a block from -3 to 3, so changing a fixture means changing them too.
constexpr float3 kBox{0.5f, 2.0f, 0.5f};  // the agents' search box

// Whether segment a-b crosses the open rectangle [lo, hi] in x/z (Liang-Barsky clipping).
bool SegmentCrossesRectangle(float3 a, float3 b, float2 lo, float2 hi) {
    // The part of the segment still inside the rectangle runs from t0 to t1 and shrinks with each
    // axis. From (-10, 0) to (10, 0) against -3..3, the x axis gives 7/20 = 0.35 to 13/20 = 0.65,
    // and the z axis leaves that as it is, so the segment crosses.
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.z - a.z};
    const float p0[2] = {a.x, a.z};
    // The rectangle's y members hold z, as heights play no part here.
    const float los[2] = {lo.x, lo.y}, his[2] = {hi.x, hi.y};
    for (int axis = 0; axis < 2; ++axis) {
        // With no movement along this axis the division below would be by zero. The segment is
        // either outside for its whole length, edges included, or this axis sets no limit.
        if (d[axis] == 0.0f) {
            if (p0[axis] <= los[axis] || p0[axis] >= his[axis]) return false;
            continue;
        }
        float ta = (los[axis] - p0[axis]) / d[axis], tb = (his[axis] - p0[axis]) / d[axis];
        // Moving in the negative direction meets the high edge first, so the two are put in order.
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        // Equality counts as a miss, so a path that only touches a corner of the block is allowed.
        if (t0 >= t1) return false;
    }
    return true;
}

TEST(NavQuery, NearestLocationInABox) {
    const auto plane = BuildNavFixture("flat_plane");
    const auto floors = BuildNavFixture("two_floors_ramp");
    ASSERT_TRUE(plane && floors);
    struct Case {
        const char* what;
        const NavMesh* mesh;
        float3 center;
        bool found;
        float expectY;
    };
    // The box reaches 2 m up and down and 0.5 m sideways from the centre. A point at 1.9 finds the
    // plane and one at 2.5 does not. At 2.6 between the floors the slab is 1.4 away and the ground
    // 2.6, out of reach. At x = 12 the plane's edge is 2 m off, beyond the half metre.
    const Case cases[] = {
        {"on the plane", plane.get(), {2.0f, 0.3f, -3.0f}, true, 0.0f},
        {"just within the box above the plane", plane.get(), {2.0f, 1.9f, -3.0f}, true, 0.0f},
        {"above the box's reach", plane.get(), {2.0f, 2.5f, -3.0f}, false, 0.0f},
        {"beside the plane", plane.get(), {12.0f, 0.0f, 0.0f}, false, 0.0f},
        {"ground under the slab", floors.get(), {5.0f, 0.5f, 0.0f}, true, 0.0f},
        {"slab top over the same spot", floors.get(), {5.0f, 4.2f, 0.0f}, true, 4.0f},
        {"between the floors, nearer the slab", floors.get(), {5.0f, 2.6f, 0.0f}, true, 4.0f},
        {"above the slab's reach", floors.get(), {5.0f, 6.5f, 0.0f}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavQuery query(*c.mesh, 64);
        ASSERT_TRUE(query.IsReady());
        const NavLocation at = query.FindNearest(c.center, kBox);
        EXPECT_EQ(at.IsValid(), c.found);
        // An empty result must also be rejected when it is handed back to the query.
        EXPECT_EQ(query.IsValid(at), c.found);
        if (c.found) {
            // Points over the mesh keep their x and z almost exactly. Height gets a wider
            // tolerance because Recast builds the surface from height cells.
            EXPECT_NEAR(at.position.x, c.center.x, 1e-3f);
            EXPECT_NEAR(at.position.z, c.center.z, 1e-3f);
            EXPECT_NEAR(at.position.y, c.expectY, 0.25f);
        }
    }
}

TEST(NavQuery, StraightPathGoesAroundTheObstacle) {
    const auto mesh = BuildNavFixture("plane_with_box");
    ASSERT_TRUE(mesh);
    NavQuery query(*mesh, 500);
    // The straight line between these points passes through the origin, the middle of the block,
    // so a direct path would be wrong.
    const float3 from(-10.0f, 0.0f, 0.5f), to(10.0f, 0.0f, -0.5f);
    const NavPathResult path = query.FindPath(from, to);
    ASSERT_EQ(path.outcome, NavPathOutcome::Complete);
    ASSERT_GE(path.corners.size(), 3u);  // at least one turn at the block
    EXPECT_EQ(path.corners.front().flags, kNavCornerStart);
    EXPECT_EQ(path.corners.back().flags, kNavCornerEnd);
    EXPECT_NEAR(path.corners.front().position.x, from.x, 1e-3f);
    EXPECT_NEAR(path.corners.back().position.x, to.x, 1e-3f);
    // The block spans -3..3; the turns keep most of the capsule's radius off it (the mesh outline
    // is simplified, so not all of it).
    for (size_t i = 1; i < path.corners.size(); ++i) {
        EXPECT_FALSE(SegmentCrossesRectangle(path.corners[i - 1].position, path.corners[i].position, {-3.0f, -3.0f},
                                             {3.0f, 3.0f}))
            << "segment " << i << " cuts through the block";
    }
    // Leaves out the first and last corner, which are the end points and not turns.
    for (size_t i = 1; i + 1 < path.corners.size(); ++i) {
        const float3 c = path.corners[i].position;
        // The larger of |x| and |z| measures distance in square rings that match the block: a turn
        // at (3.4, 3.4) gives 3.4, which is 0.4 outside its edge.
        EXPECT_GE(std::max(std::abs(c.x), std::abs(c.z)), 3.2f) << "turn " << i << " hugs the block";
        EXPECT_LE(std::max(std::abs(c.x), std::abs(c.z)), 4.0f) << "turn " << i << " strays from the block";
    }
}

TEST(NavQuery, TilesJoinIntoOneMesh) {
    NavGeometry g = testing::LoadNavGeometry("flat_plane");
    for (float3& v : g.vertices) v *= 6.0f;  // 120 m across: 8 x 8 tiles of 16 m
    const auto mesh = testing::BuildNavMesh(g);
    ASSERT_TRUE(mesh);
    // 120 m divided by 16 m is 7.5, rounded up to 8 tiles a side.
    EXPECT_EQ(mesh->TileCount(), 64);
    NavQuery query(*mesh, 2048);
    NavPathRequest request;
    // Crossing many tiles visits far more polygons than the small fixtures do, so both the node
    // pool and the iteration budget are raised.
    request.maxIterations = 2048;
    const NavPathResult path = query.FindPath({-55.0f, 0.0f, -55.0f}, {55.0f, 0.0f, 50.0f}, request);
    ASSERT_EQ(path.outcome, NavPathOutcome::Complete);
    // Open ground: the corners follow the polygon corridor, so not one straight segment, but close.
    float length = 0.0f;
    for (size_t i = 1; i < path.corners.size(); ++i)
        length += glm::distance(path.corners[i - 1].position, path.corners[i].position);
    // The direct distance is about 152.1 m, so the path may be roughly 3 m longer.
    EXPECT_LT(length, 1.02f * glm::distance(float3(-55.0f, 0.0f, -55.0f), float3(55.0f, 0.0f, 50.0f)));
}

TEST(NavQuery, RampJoinsTheFloors) {
    const auto mesh = BuildNavFixture("two_floors_ramp");
    ASSERT_TRUE(mesh);
    NavQuery query(*mesh, 500);
    // Start and end share the same x and z and differ only in floor. A search that mixed up the
    // floors would find a path of almost no length.
    const NavPathResult path = query.FindPath({5.0f, 0.0f, 0.0f}, {5.0f, 4.0f, 0.0f});
    ASSERT_EQ(path.outcome, NavPathOutcome::Complete);
    // Out from under the slab to the ramp's foot (x = 26) and up it.
    float farthestEast = -1e9f;
    for (const NavCorner& c : path.corners) farthestEast = std::max(farthestEast, c.position.x);
    // Getting this far east shows the path used the ramp and did not jump up through the slab.
    EXPECT_GT(farthestEast, 24.0f);
    EXPECT_NEAR(path.corners.back().position.y, 4.0f, 0.25f);
}

TEST(NavQuery, OffMeshLinkCornersAreFlagged) {
    const auto mesh = BuildNavFixture("offmesh_gap");
    ASSERT_TRUE(mesh);
    NavQuery query(*mesh, 500);
    // Multiplying x by the direction mirrors the whole trip, so one set of checks covers both ways
    // over the link.
    for (const float direction : {1.0f, -1.0f}) {  // the link is bidirectional
        SCOPED_TRACE(direction);
        const NavPathResult path = query.FindPath({-8.0f * direction, 0.0f, 2.0f}, {8.0f * direction, 0.0f, -2.0f});
        ASSERT_EQ(path.outcome, NavPathOutcome::Complete);
        // The corner count stands for no link found, and it makes the assertion after the loop
        // fail.
        size_t link = path.corners.size();
        for (size_t i = 0; i < path.corners.size(); ++i) {
            if (path.corners[i].flags & kNavCornerOffMeshLink) link = i;
        }
        ASSERT_LT(link + 1, path.corners.size()) << "no off-mesh corner before the end";
        // The flagged corner is where the agent leaves the ground and the next one is where it
        // lands: -1.7 then 1.7 going east, 1.7 then -1.7 going west.
        EXPECT_NEAR(path.corners[link].position.x, -1.7f * direction, 0.05f);
        EXPECT_NEAR(path.corners[link + 1].position.x, 1.7f * direction, 0.05f);
    }

    // Without the link the far platform is unreachable: the path stops at the near edge.
    NavGeometry unlinked = testing::LoadNavGeometry("offmesh_gap");
    unlinked.offMeshLinks.clear();
    unlinked.seeds.clear();  // else the far platform would be disabled as unreachable
    const auto apart = testing::BuildNavMesh(unlinked);
    ASSERT_TRUE(apart);
    NavQuery apartQuery(*apart, 500);
    const NavPathResult stopped = apartQuery.FindPath({-8.0f, 0.0f, 2.0f}, {8.0f, 0.0f, -2.0f});
    EXPECT_EQ(stopped.outcome, NavPathOutcome::Partial);
    ASSERT_FALSE(stopped.corners.empty());
    EXPECT_LT(stopped.corners.back().position.x, -1.0f);
}

TEST(NavQuery, IterationBudgetAndNodePoolLimitTheSearch) {
    const auto mesh = BuildNavFixture("plane_with_box");
    ASSERT_TRUE(mesh);
    const float3 from(-12.0f, 0.0f, 0.0f), to(12.0f, 0.0f, 0.0f);
    {
        NavQuery query(*mesh, 500);
        NavPathRequest request;
        request.maxIterations = 1;
        const NavPathResult path = query.FindPath(from, to, request);
        EXPECT_EQ(path.outcome, NavPathOutcome::BudgetExhausted);
        // The result also tells how many iterations were spent, here the full budget of one.
        EXPECT_EQ(path.iterations, 1);
        // The same query completes afterwards: an exhausted search leaves no state behind.
        EXPECT_EQ(query.FindPath(from, to).outcome, NavPathOutcome::Complete);
    }
    {
        NavQuery query(*mesh, NavQuery::kMinNodes);  // too few nodes to reach the far side
        const NavPathResult path = query.FindPath(from, to);
        // Running out of nodes ends the search with the best path so far, whereas running out of
        // iterations gives BudgetExhausted.
        EXPECT_EQ(path.outcome, NavPathOutcome::Partial);
    }
    {
        // The sliced steps as an agent drives them: begin, a budget too small, then the rest.
        NavQuery query(*mesh, 500);
        const NavLocation a = query.FindNearest(from, kBox), b = query.FindNearest(to, kBox);
        ASSERT_TRUE(query.BeginPath(a, b).IsExactlyInProgress());
        int done = 0;
        // One iteration is not enough, so the search stays open and the next call carries on from
        // there. The second argument receives the number of iterations this call performed.
        EXPECT_TRUE(query.UpdatePath(1, &done).IsExactlyInProgress());
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(query.UpdatePath(500, &done).IsExactlySuccess());
        std::vector<NavPolyRef> corridor;
        EXPECT_TRUE(query.EndPath(corridor, 256).IsExactlySuccess());
        EXPECT_GE(corridor.size(), 2u);
        std::vector<NavCorner> corners;
        // The way round the block has at least three corners and only two are allowed. The status
        // reports the shortage, and the two that fit are still returned.
        EXPECT_TRUE(query.StraightPath(a.position, b.position, corridor, 2, corners).Has(NavStatus::kBufferTooSmall));
        EXPECT_EQ(corners.size(), 2u);
    }
}

TEST(NavQuery, BadInputGivesNoPathNeverACrash) {
    const auto mesh = BuildNavFixture("plane_with_box");
    ASSERT_TRUE(mesh);
    // One query serves every row, so rejected input must also leave it fit for the next call.
    NavQuery query(*mesh, 500);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    const float3 on(-10.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        float3 from, to, box;
        NavPathOutcome expected;
    };
    // NaN and infinity are InvalidInput, while huge but finite values pass that test and simply
    // find no mesh nearby. With a negative box neither end can be found, and the start is reported
    // because it is looked up first. The ground inside the block has polygons, but they are
    // disabled, so an end there is off the mesh.
    const Case cases[] = {
        {"NaN start", {nan, 0, 0}, on, kBox, NavPathOutcome::InvalidInput},
        {"NaN end", on, {0, nan, 0}, kBox, NavPathOutcome::InvalidInput},
        {"infinite end", on, {inf, 0, 0}, kBox, NavPathOutcome::InvalidInput},
        {"NaN box", on, on, {nan, 1, 1}, NavPathOutcome::InvalidInput},
        {"huge start", {huge, huge, huge}, on, kBox, NavPathOutcome::StartOffMesh},
        {"huge end", on, {-huge, 0, huge}, kBox, NavPathOutcome::EndOffMesh},
        {"negative box", on, on, {-1, -1, -1}, NavPathOutcome::StartOffMesh},
        {"inside the block", on, {0, 0, 0}, kBox, NavPathOutcome::EndOffMesh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavPathRequest request;
        request.halfExtents = c.box;
        const NavPathResult path = query.FindPath(c.from, c.to, request);
        EXPECT_EQ(path.outcome, c.expected);
        EXPECT_TRUE(path.corners.empty());
    }
    // The sliced steps refuse what they were not set up for.
    EXPECT_FALSE(query.FindNearest({nan, 0, 0}, kBox).IsValid());
    EXPECT_TRUE(query.BeginPath({}, query.FindNearest(on, kBox)).Failed());
    // The position is good but the polygon reference is made up, so BeginPath has to check the
    // reference itself.
    EXPECT_TRUE(query.BeginPath({12345u, on}, query.FindNearest(on, kBox)).Failed());
    std::vector<NavCorner> corners;
    EXPECT_TRUE(query.StraightPath(on, {nan, 0, 0}, std::vector<NavPolyRef>{1u}, 8, corners).Failed());
    EXPECT_TRUE(query.StraightPath(on, on, {}, 8, corners).Failed());
    EXPECT_FALSE(NavQuery(*mesh, 0).IsReady());
    EXPECT_FALSE(NavQuery(*mesh, NavQuery::kMinNodes - 1).IsReady());
    EXPECT_FALSE(NavQuery(*mesh, NavQuery::kMaxNodes + 1).IsReady());
    // A query that could not be set up still answers: it finds no location at all, so even a start
    // that lies on the mesh is reported as off it.
    NavQuery broken(*mesh, -5);
    EXPECT_EQ(broken.FindPath(on, on).outcome, NavPathOutcome::StartOffMesh);
}

TEST(NavQueryPool, LendsUpToItsCapacityAndReusesReleasedQueries) {
    const auto mesh = BuildNavFixture("flat_plane");
    ASSERT_TRUE(mesh);
    NavQueryPool pool(*mesh, 2, 128);
    LogCapture log;
    const int a = pool.Acquire();
    const int b = pool.Acquire();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    NavQuery* queryA = pool.Get(a);
    ASSERT_NE(queryA, nullptr);
    EXPECT_NE(queryA, pool.Get(b));
    // Asked twice while the pool is full: both calls give -1, but the log line is expected only
    // once.
    EXPECT_EQ(pool.Acquire(), -1);
    EXPECT_EQ(pool.Acquire(), -1);
    EXPECT_EQ(log.Count("[Nav] All 2 navigation queries are in use"), 1u);
    EXPECT_EQ(pool.InUse(), 2);

    pool.Release(a);
    pool.Release(a);   // twice: ignored
    pool.Release(-1);  // out of range: ignored
    pool.Release(99);
    // Down from 2 to 1 and not to 0, so the repeated and out-of-range releases changed nothing.
    EXPECT_EQ(pool.InUse(), 1);
    // A released index gives no query until it is lent again.
    EXPECT_EQ(pool.Get(a), nullptr);
    const int again = pool.Acquire();
    // The other query is still out, so this is the only free slot.
    EXPECT_EQ(again, a);
    EXPECT_EQ(pool.Get(again), queryA);  // the same query object, no new allocation
    EXPECT_EQ(pool.Made(), 2);
    EXPECT_EQ(pool.Get(again)->FindPath({-5, 0, -5}, {5, 0, 5}).outcome, NavPathOutcome::Complete);

    NavQueryPool empty(*mesh, 0, 128);
    EXPECT_EQ(empty.Acquire(), -1);
    // A node count of 0 gives a query that is not ready. Acquire then fails, and both counters
    // stay at 0, so the failed attempt does not use up the slot.
    NavQueryPool unusable(*mesh, 1, 0);
    EXPECT_EQ(unusable.Acquire(), -1);
    EXPECT_EQ(unusable.InUse(), 0);
    EXPECT_EQ(unusable.Made(), 0);
}

}  // namespace
}  // namespace bm
