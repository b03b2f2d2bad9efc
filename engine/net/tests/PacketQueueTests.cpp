// A connection's pending packets: order, the bound that drops the oldest, and reuse after clear.
#include "engine/net/PacketQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace bm {
namespace {

// Checks a bounded packet queue against plain vectors: what stays, in which order, and how many
// packets gave way. Each test pushes packets, copies the queue out through Contents, which gives
// every packet its own bytes, and compares the copy with a literal list. The drop count is checked
// along with it, as it must account for the packets that are no longer there.
std::vector<std::vector<uint8_t>> Contents(const PacketQueue& queue) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto packet : queue) out.emplace_back(packet.begin(), packet.end());
    return out;
}

TEST(PacketQueue, KeepsTheNewestPacketsInArrivalOrderWithinItsLimit) {
    struct Case {
        const char* name;
        size_t limit;
        std::vector<std::vector<uint8_t>> pushed;
        std::vector<std::vector<uint8_t>> kept;
    };
    const Case cases[] = {
        {"none", 3, {}, {}},
        {"under the limit, sizes differ", 3, {{1}, {2, 2, 2}, {3, 3}}, {{1}, {2, 2, 2}, {3, 3}}},
        {"over the limit: the oldest go", 2, {{1, 1}, {2}, {3, 3, 3}, {4}}, {{3, 3, 3}, {4}}},
        {"an empty packet keeps its place", 3, {{1}, {}, {3}}, {{1}, {}, {3}}},
        {"limit one", 1, {{1}, {2, 2}}, {{2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketQueue queue(c.limit);
        for (const auto& p : c.pushed) queue.Push(p);
        EXPECT_EQ(queue.size(), c.kept.size());
        EXPECT_EQ(queue.empty(), c.kept.empty());
        EXPECT_EQ(Contents(queue), c.kept);
        // Whatever was pushed and not kept must have been counted: four pushes into a limit of two
        // leave two and count two.
        EXPECT_EQ(queue.Dropped(), c.pushed.size() - c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(std::vector<uint8_t>(queue[i].begin(), queue[i].end()), c.kept[i]);
    }
}

TEST(PacketQueue, FillsAgainAfterClearAsIfNew) {
    PacketQueue queue(2);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        queue.Push({uint8_t(round), 7});
        queue.Push({uint8_t(round + 10)});
        // The third push into a limit of two evicts the round's first packet, so the total goes up
        // by one a round: 1, 2, 3.
        queue.Push({uint8_t(round + 20), 8, 9});
        EXPECT_EQ(Contents(queue), (std::vector<std::vector<uint8_t>>{{uint8_t(round + 10)}, {uint8_t(round + 20), 8, 9}}));
        queue.clear();
        EXPECT_TRUE(queue.empty());
        EXPECT_TRUE(Contents(queue).empty());
        // The count of what gave way goes on across clears: a load run takes differences.
        EXPECT_EQ(queue.Dropped(), static_cast<uint64_t>(round + 1));
    }
}

}  // namespace
}  // namespace bm
