// The ambient sound's target on its polyline for players beside, beyond and between waypoints.
#include "game/world/client/SoundFollow.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Checks the path query by itself, without a scene: each row's result must match the expected
// point exactly.
TEST(SoundFollowTest, TargetIsTheNearestPointOfTheNearestSegment) {
    const std::vector<bm::float3> path = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    struct Case {
        const char* name;
        std::vector<bm::float3> waypoints;
        bm::float3 player;
        bm::float3 expected;
    };
    // For the player at (13, 0, 7) the first leg's nearest point is its end, about 7.6 away, while
    // the second leg passes 3 away and wins. A single waypoint forms no segment, so the player's
    // own position comes back.
    const Case cases[] = {
        {"beside the first leg", path, {4, 0, -3}, {4, 0, 0}},
        {"beside the second leg", path, {13, 0, 7}, {10, 0, 7}},
        {"beyond the start", path, {-5, 0, 0}, {0, 0, 0}},
        {"one waypoint does nothing", {{3, 0, 3}}, {9, 9, 9}, {9, 9, 9}},
        {"two waypoints on one spot", {{2, 0, 2}, {2, 0, 2}}, {9, 0, 9}, {2, 0, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundFollow::NearestPointOnPath(c.waypoints, c.player), c.expected) << c.name;
}

}  // namespace
}  // namespace game
