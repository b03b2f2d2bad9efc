// Claims of objects by address from the workers: each address wins exactly once per pass, and a
// repeat anywhere is reported.
#include "game/player/ExclusiveObjects.h"

#include "engine/ecs/Jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

namespace game::testing {
namespace {

TEST(ExclusiveObjects, EachAddressIsWonOncePerPassOnAnyNumberOfWorkers) {
    std::vector<int> objects(5000);
    ExclusiveObjects claims;
    std::mt19937 random(3);
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        bm::Jobs::SetWorkerCount(workers);
        for (const int repeats : {0, 1, 300}) {
            SCOPED_TRACE(repeats);
            // Every object once, some a second or third time, shuffled, and null now and then.
            std::vector<const void*> list;
            for (const int& o : objects) list.push_back(&o);
            for (int r = 0; r < repeats; ++r) list.push_back(&objects[size_t(r * 7) % objects.size()]);
            for (int n = 0; n < 20; ++n) list.push_back(nullptr);
            std::shuffle(list.begin(), list.end(), random);
            std::vector<std::atomic<int>> wins(objects.size());
            std::atomic<int> nullWins{0};
            claims.Begin(list.size());
            bm::Jobs::ScheduleParallelFor(int(list.size()), 32, [&](const int begin, const int end) {
                for (int i = begin; i < end; ++i) {
                    const void* o = list[size_t(i)];
                    if (!claims.Claim(o)) continue;
                    if (o == nullptr) {
                        ++nullWins;
                    } else {
                        ++wins[size_t(static_cast<const int*>(o) - objects.data())];
                    }
                }
            }).Complete();
            EXPECT_EQ(nullWins.load(), 0);
            EXPECT_TRUE(std::all_of(wins.begin(), wins.end(), [](const std::atomic<int>& w) { return w.load() == 1; }));
            EXPECT_EQ(claims.AnyRepeated(), repeats > 0);
        }
    }
    // A smaller pass after a larger one forgets the larger one's claims.
    claims.Begin(2);
    EXPECT_TRUE(claims.Claim(&objects[0]));
    EXPECT_FALSE(claims.Claim(&objects[0]));
    EXPECT_TRUE(claims.Claim(&objects[1]));
    bm::Jobs::SetWorkerCount(0);
}

}  // namespace
}  // namespace game::testing
