// Whether a pass's written entities are each claimed once: repeats, null entities, reused indices
// and a new pass, claimed one by one or from the workers.
#include "game/player/ExclusiveTargets.h"

#include "engine/ecs/Jobs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace game::testing {
namespace {

TEST(ExclusiveTargets, OnlyARepeatedEntityInOnePassSharesATarget) {
    const bm::Entity a{3, 1}, b{7, 1}, aAgain{3, 1}, zeroIndex{0, 2};
    struct Case {
        const char* what;
        std::vector<bm::Entity> claims;
        bool exclusive;
    };
    const Case cases[] = {
        {"distinct", {a, b, zeroIndex}, true},
        {"the same entity twice", {a, b, aAgain}, false},
        {"null entities write nothing", {bm::Entity::Null, a, bm::Entity::Null}, true},
        {"nothing claimed", {}, true},
        // A stale handle and the newer entity that took its index: only the live one is written.
        {"one index, two versions", {a, bm::Entity{3, 2}, b}, true},
        {"one index, a version repeated among others", {bm::Entity{3, 2}, a, bm::Entity{3, 4}, b, aAgain}, false},
        {"one index, three versions", {bm::Entity{3, 2}, a, bm::Entity{3, 4}}, true},
    };
    ExclusiveTargets targets;
    for (const Case& c : cases) {
        // One pass after another on the same object: earlier claims never carry over.
        targets.Begin();
        for (const bm::Entity e : c.claims) targets.Claim(e);
        EXPECT_EQ(targets.Exclusive(), c.exclusive) << c.what;
    }
    // Claimed concurrently (here in order, on one thread), every pass either gets the same answer
    // or none, and the one-by-one claims after a new Begin then give it; passes of both kinds
    // alternate on the one object.
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (const Case& c : cases) {
            targets.Begin();
            for (const bm::Entity e : c.claims) targets.ClaimConcurrent(e);
            ExclusiveTargets::Verdict verdict = targets.ConcurrentVerdict();
            if (verdict == ExclusiveTargets::Verdict::Unknown) {
                targets.Begin();
                for (const bm::Entity e : c.claims) targets.Claim(e);
                verdict = targets.Exclusive() ? ExclusiveTargets::Verdict::Exclusive : ExclusiveTargets::Verdict::Shared;
            }
            EXPECT_EQ(verdict == ExclusiveTargets::Verdict::Exclusive, c.exclusive) << c.what;
        }
    }
}

// Eight workers claiming thousands of entities at once: one repeated entity anywhere is found,
// distinct ones always pass, and indices past the table's room make the first pass Unknown only.
TEST(ExclusiveTargets, ClaimsFromTheWorkersFindEveryRepeat) {
    bm::Jobs::SetWorkerCount(8);
    constexpr int kCount = 20000;
    std::vector<bm::Entity> claims;
    for (int i = 0; i < kCount; ++i) claims.push_back(bm::Entity{1 + i * 3, 1 + i % 5});
    std::mt19937 random(9);
    std::shuffle(claims.begin(), claims.end(), random);
    ExclusiveTargets targets;
    const auto pass = [&](const std::vector<bm::Entity>& list) {
        targets.Begin();
        bm::Jobs::ScheduleParallelFor(int(list.size()), 64, [&](const int begin, const int end) {
            for (int i = begin; i < end; ++i) targets.ClaimConcurrent(list[size_t(i)]);
        }).Complete();
        return targets.ConcurrentVerdict();
    };
    EXPECT_EQ(pass(claims), ExclusiveTargets::Verdict::Unknown) << "the table had no room yet";
    EXPECT_EQ(pass(claims), ExclusiveTargets::Verdict::Exclusive);
    std::uniform_int_distribution<size_t> pick(0, claims.size() - 1);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<bm::Entity> repeated = claims;
        repeated[pick(random)] = repeated[pick(random)];
        // The same pair may be picked twice: then nothing repeats.
        std::vector<bm::Entity> sorted = repeated;
        std::sort(sorted.begin(), sorted.end());
        const bool repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
        EXPECT_EQ(pass(repeated), repeats ? ExclusiveTargets::Verdict::Shared : ExclusiveTargets::Verdict::Exclusive) << trial;
    }
    // A stale handle beside the live one at the same index: not shared, but not known from the
    // workers either.
    std::vector<bm::Entity> stale = claims;
    stale.push_back(bm::Entity{claims.front().Index, claims.front().Version + 1});
    EXPECT_EQ(pass(stale), ExclusiveTargets::Verdict::Unknown);
    bm::Jobs::SetWorkerCount(0);
}

}  // namespace
}  // namespace game::testing
