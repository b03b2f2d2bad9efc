// The dense ghost table: lookups stay right through removals that move the last value, for the
// small ids servers hand out and for ids too large for the flat table.
#include "engine/net/GhostIdIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace bm {
namespace {

TEST(GhostIdTableTest, FindsEveryHeldIdThroughInsertionsAndRemovalsLikeAMap) {
    GhostIdTable<int> table;
    std::map<int32_t, int> expected;
    std::mt19937 random(5);
    const int32_t ids[] = {1, 2, 3, 70, 4095, GhostIdIndex::FlatIds - 1, GhostIdIndex::FlatIds, 1 << 20, (1 << 24) - 1};
    for (int step = 0; step < 4000; ++step) {
        const int32_t id = ids[random() % std::size(ids)];
        if (random() % 3 == 0) {
            EXPECT_EQ(table.Erase(id), expected.erase(id) == 1) << id;
        } else {
            table.Insert(id, step);
            expected[id] = step;
        }
        ASSERT_EQ(table.size(), expected.size());
        for (const int32_t probe : ids) {
            const int* held = table.Find(probe);
            const auto it = expected.find(probe);
            ASSERT_EQ(held != nullptr, it != expected.end()) << probe << " at step " << step;
            if (held != nullptr) {
                ASSERT_EQ(*held, it->second) << probe;
            }
        }
    }
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(-3), nullptr);
    table.Clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.Find(1 << 20), nullptr);
}

}  // namespace
}  // namespace bm
