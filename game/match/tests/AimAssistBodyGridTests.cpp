// The aim-assist body grid's walk along a segment against testing every box: long and short
// segments at every heading (straight up and down too), from outside the grid, and boxes of all
// sizes including ones that span many cells and ones without a place.
#include "game/match/AimAssistBodyGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace game::testing {
namespace {

using bm::float3;

TEST(AimAssistBodyGrid, SegmentMeetsBoxCases) {
    const float3 lo(0.0f), hi(1.0f);
    struct Case {
        float3 from, to;
        bool meets;
    };
    const Case cases[] = {
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},      // straight through
        {{-1, 0.5f, 0.5f}, {-0.1f, 0.5f, 0.5f}, false},  // stops short
        {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, true},  // inside
        {{-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, false},     // passes above
        {{0.5f, 3, 0.5f}, {0.5f, -3, 0.5f}, true},      // straight down
        {{1.5f, 3, 0.5f}, {1.5f, -3, 0.5f}, false},     // straight down beside it
        {{-1, 1, 0.5f}, {1, -1, 0.5f}, true},           // grazes the corner edge
        {{2.5f, 0, 0}, {0, 2.5f, 0}, false},            // diagonal past the corner
        {{1, 1, 1}, {1, 1, 1}, true},                   // a point on the corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AimAssistBodyGrid::SegmentMeetsBox(c.from, c.to, lo, hi), c.meets)
            << c.from.x << "," << c.from.y << "," << c.from.z << " -> " << c.to.x << "," << c.to.y << "," << c.to.z;
    }
}

TEST(AimAssistBodyGrid, WalkOffersEveryBoxTheSegmentCrosses) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-300.0f, 300.0f), size(0.2f, 3.0f), unit(-1.0f, 1.0f), length(0.0f, 150.0f);
    AimAssistBodyGrid grid;
    std::vector<AimAssistBodyGrid::Box> boxes;
    grid.Clear();
    for (int i = 0; i < 800; ++i) {
        const float3 centre(across(random), across(random) * 0.02f, across(random));
        // A few long walls among the characters' small boxes.
        const float3 half = i % 50 == 0 ? float3(40.0f, 2.0f, 0.5f) : float3(size(random), size(random), size(random)) * 0.5f;
        boxes.push_back({centre - half, centre + half, i});
        grid.Add(centre - half, centre + half, i);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    grid.Add(float3(nan), float3(0.0f), 800);  // no place: always offered
    grid.Build();

    int crossings = 0;
    for (int ray = 0; ray < 4000; ++ray) {
        const float3 from = ray % 10 == 0 ? float3(across(random) * 2.0f, 1.0f, across(random) * 2.0f)  // some start outside
                                          : float3(across(random), across(random) * 0.02f, across(random));
        float3 direction(unit(random), unit(random) * 0.2f, unit(random));
        if (ray % 17 == 0) direction = float3(0.0f, ray % 2 == 0 ? 1.0f : -1.0f, 0.0f);
        if (ray % 19 == 0) direction = float3(1.0f, 0.0f, 0.0f);
        if (ray % 23 == 0) direction = float3(0.0f, 0.0f, -1.0f);
        if (glm::length(direction) == 0.0f) continue;
        const float3 to = from + glm::normalize(direction) * length(random);
        std::set<int> expected{800};
        for (const auto& box : boxes) {
            if (AimAssistBodyGrid::SegmentMeetsBox(from, to, box.Min, box.Max)) expected.insert(box.Candidate);
        }
        std::set<int> offered;
        EXPECT_FALSE(grid.AnyCrossed(from, to, [&](const int candidate) {
            offered.insert(candidate);
            return false;
        }));
        ASSERT_EQ(offered, expected) << "ray " << ray;
        crossings += int(expected.size()) - 1;
        // Stopping at the first accepted box.
        int calls = 0;
        EXPECT_TRUE(grid.AnyCrossed(from, to, [&](int) { return ++calls == 1; }));
        EXPECT_EQ(calls, 1);
    }
    EXPECT_GT(crossings, 100) << "the rays should cross boxes";
}

TEST(AimAssistBodyGrid, EmptyGridAndNonFiniteSegments) {
    AimAssistBodyGrid grid;
    grid.Clear();
    grid.Build();
    EXPECT_FALSE(grid.AnyCrossed(float3(0.0f), float3(10.0f), [](int) { return true; }));
    grid.Clear();
    grid.Add(float3(0.0f), float3(1.0f), 7);
    grid.Build();
    const float inf = std::numeric_limits<float>::infinity();
    int offered = -1;
    EXPECT_TRUE(grid.AnyCrossed(float3(-inf, 0.0f, 0.0f), float3(0.0f), [&](const int c) {
        offered = c;
        return true;
    })) << "a segment without a place is offered every box";
    EXPECT_EQ(offered, 7);
}

}  // namespace
}  // namespace game::testing
