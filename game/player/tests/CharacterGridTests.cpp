// The character grid against plain scans over randomized crowds: range gathers miss nobody and
// keep list order, nearest searches pick the same entry as the bots' scan (ties, self, odd values).
#include "game/player/CharacterGrid.h"
#include "game/world/NavAgentPathJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;

// The two lists run in parallel: index i in both is the same character, and the grid and the scan
// answer with that index.
struct Crowd {
    std::vector<Entity> entities;
    std::vector<float3> positions;

    void Add(const float3& p) {
        // The size is read before the push, so entity indices start at 1 and list index i holds
        // entity i + 1. No member can match the index -5 that the tests use for nobody.
        entities.push_back(Entity{int32_t(entities.size()) + 1, 1});
        positions.push_back(p);
    }
};

// Positions on a coarse lattice with a few stacked: equal distances happen often.
Crowd RandomCrowd(std::mt19937& random, int count, float extent, bool lattice) {
    std::uniform_real_distribution<float> across(-extent, extent);
    std::uniform_real_distribution<float> height(-2.0f, 8.0f);
    Crowd crowd;
    for (int i = 0; i < count; ++i) {
        float3 p(across(random), height(random), across(random));
        // Each coordinate snaps to the nearest multiple of 4: 5.3 becomes 4 and 6.5 becomes 8.
        if (lattice) p = glm::round(p / 4.0f) * 4.0f;
        crowd.Add(p);
    }
    return crowd;
}

// A gather may return characters outside the radius, but must not miss one inside it. The test
// therefore checks order, duplicates and misses, and does not fail on extras.
TEST(CharacterGrid, GatherHoldsEveryoneInRangeInListOrder) {
    // The fixed seed repeats the same engine sequence on every run. All cases draw from this one
    // generator, so adding or reordering a case changes the crowds of those after it.
    std::mt19937 random(7);
    struct Case {
        const char* what;
        int count;
        float extent;
        float cellSize;
    };
    // The third case spans 10000 units each way with cells of 1, so a full table would need about
    // 100 million cells for 200 characters.
    const Case cases[] = {
        {"city crowd", 1000, 400.0f, 16.0f},
        {"dense huddle", 300, 6.0f, 4.0f},
        {"cells smaller than the spread allows", 200, 5000.0f, 1.0f},
        {"one character", 1, 10.0f, 16.0f},
    };
    std::uniform_real_distribution<float> radius(0.0f, 120.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Crowd crowd = RandomCrowd(random, c.count, c.extent, false);
        CharacterGrid grid(c.cellSize);
        grid.Build(crowd.entities, crowd.positions);
        ASSERT_EQ(grid.Count(), c.count);
        // Reaching a fifth past the crowd's extent puts some query centres outside it.
        std::uniform_real_distribution<float> around(-c.extent * 1.2f, c.extent * 1.2f);
        for (int q = 0; q < 200; ++q) {
            // Half the queries centred on a character, so some stand exactly on the radius.
            const bool onCharacter = q % 2 == 0;
            const float3 center = onCharacter ? crowd.positions[size_t(q) % crowd.positions.size()] : float3(around(random), 1.0f, around(random));
            // The radius is the distance to another character, computed by the same call as the
            // check below, so that character lies exactly on the edge and must be found. Query 4
            // reaches from character 4 to character 28; query 0 has radius 0 and must still find
            // its own character.
            const float r = onCharacter && q % 4 == 0
                                ? glm::distance(center, crowd.positions[size_t(q * 7) % crowd.positions.size()])
                                : radius(random);
            std::vector<int> got;
            grid.Gather(center, r, got);
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
            ASSERT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end());
            // Since the gathered indices strictly increase, one cursor that only moves forward can
            // pass over the extras while the loop walks the whole crowd.
            size_t at = 0;
            for (int i = 0; i < c.count; ++i) {
                while (at < got.size() && got[at] < i) ++at;
                if (glm::distance(center, crowd.positions[size_t(i)]) <= r) {
                    ASSERT_TRUE(at < got.size() && got[at] == i) << "missed " << i << " at radius " << r;
                }
            }
            for (const int i : got) EXPECT_EQ(grid.At(i).Entity, crowd.entities[size_t(i)]);
        }
    }
}

// The index must match, not just the distance: on the lattice several characters can be equally
// near, and the grid has to settle the tie as the scan does.
TEST(CharacterGrid, NearestMatchesTheScanOverTheList) {
    std::mt19937 random(21);
    struct Case {
        const char* what;
        int count;
        float extent;
        bool lattice;
    };
    const Case cases[] = {
        {"city crowd", 1000, 400.0f, false},
        {"lattice with ties", 400, 40.0f, true},
        {"sparse", 12, 900.0f, false},
        {"two", 2, 50.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Crowd crowd = RandomCrowd(random, c.count, c.extent, c.lattice);
        CharacterGrid grid;
        grid.Build(crowd.entities, crowd.positions);
        std::uniform_real_distribution<float> around(-c.extent * 1.5f, c.extent * 1.5f);
        for (int q = 0; q < 300; ++q) {
            // From a character, skipping itself as the bots do, or from anywhere skipping nobody.
            const bool fromCharacter = q % 3 != 0;
            const Entity self = fromCharacter ? crowd.entities[size_t(q) % crowd.entities.size()] : Entity{-5, 1};
            const float3 from = fromCharacter ? crowd.positions[size_t(q) % crowd.positions.size()] : float3(around(random), 0.0f, around(random));
            const int expected = FindClosestNodeIndex(from, self, crowd.entities, crowd.positions);
            // The predicate returns true for entries to skip. Comparing the index alone is enough
            // here, as every entity in the crowd has version 1.
            const int got = grid.Nearest(from, [&](const CharacterGrid::Entry& e) { return e.Entity.Index == self.Index; });
            ASSERT_EQ(got, expected) << "query " << q;
        }
    }
}

// Comparisons with NaN are false, so the winner can depend on the order in which entries are
// visited. The expected index is therefore taken from the scan itself rather than written into the
// cases.
TEST(CharacterGrid, OddPositionsAnswerAsTheScanDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float3> positions;
        float3 from;
    };
    const Case cases[] = {
        {"not a number first wins", {{nan, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0}},
        {"not a number later never wins", {{5, 0, 0}, {nan, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
        {"infinitely far loses to any", {{inf, 0, 0}, {300, 0, 40}}, {0, 0, 0}},
        {"only infinitely far ones", {{inf, 0, 0}, {0, 0, -inf}}, {0, 0, 0}},
        {"height not a number", {{1, nan, 0}, {3, 0, 0}}, {0, 0, 0}},
        {"query from outside the grid", {{0, 0, 0}, {10, 0, 0}}, {5000, 0, 5000}},
        {"query from not a number", {{0, 0, 0}, {10, 0, 0}}, {nan, 0, 0}},
        {"one far outlier", {{0, 0, 0}, {1e7f, 0, 1e7f}, {3, 0, 3}}, {2, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crowd crowd;
        for (const float3& p : c.positions) crowd.Add(p);
        CharacterGrid grid;
        grid.Build(crowd.entities, crowd.positions);
        const Entity nobody{-5, 1};
        EXPECT_EQ(grid.Nearest(c.from, [](const CharacterGrid::Entry&) { return false; }),
                  FindClosestNodeIndex(c.from, nobody, crowd.entities, crowd.positions));
        // Whatever cannot be placed is handed to every gather, since only the caller's test can judge it.
        std::vector<int> got;
        grid.Gather(c.from, 1.0f, got);
        for (size_t i = 0; i < c.positions.size(); ++i) {
            const float3& p = c.positions[i];
            const bool placeable = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            // The negated test is deliberately not written as <=. With a NaN query the distance is
            // NaN, both comparisons are false, and this form still requires the entry, so such a
            // gather must return everyone. In the outlier case (3, 0, 3) is 1.41 from the query,
            // so it is not required.
            if (!placeable || !(glm::distance(c.from, p) > 1.0f)) {
                EXPECT_NE(std::find(got.begin(), got.end(), int(i)), got.end()) << i;
            }
        }
    }
    // A reach far past the grid takes everyone, without overflowing a cell index.
    Crowd two;
    two.Add({0, 0, 0});
    two.Add({50, 0, 50});
    CharacterGrid grid;
    grid.Build(two.entities, two.positions);
    std::vector<int> all;
    grid.Gather(float3(0), 1e30f, all);
    EXPECT_EQ(all, (std::vector<int>{0, 1}));

    CharacterGrid empty;
    empty.Build({}, {});
    // An empty grid answers -1 for the nearest, so callers must check before using the result as
    // an index.
    EXPECT_EQ(empty.Nearest(float3(0), [](const CharacterGrid::Entry&) { return false; }), -1);
    std::vector<int> none;
    empty.Gather(float3(0), 10.0f, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace game::testing
