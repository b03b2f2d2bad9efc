// Claims kept from update to update answer what claiming every target afresh answers: random
// passes that grow, shrink, move and swap targets, with nulls and reused indices, checked against a
// fresh ExclusiveTargets pass each time.
#include "game/player/ClaimedTargets.h"
#include "game/player/ExclusiveTargets.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace game {
namespace {

TEST(ClaimedTargets, AnswersAsAFreshPassOverEveryTarget) {
    std::mt19937 random(17);
    ClaimedTargets kept;
    ExclusiveTargets fresh;
    std::vector<bm::Entity> targets;
    int shared = 0, exclusive = 0;
    for (int pass = 0; pass < 3000; ++pass) {
        // Mostly small edits, now and then a new size; few indices, so sharing comes and goes.
        if (pass % 97 == 0) targets.resize(size_t(random() % 40));
        const int edits = int(random() % 4);
        for (int e = 0; e < edits && !targets.empty(); ++e) {
            bm::Entity& target = targets[random() % targets.size()];
            switch (random() % 4) {
                case 0: target = bm::Entity::Null; break;
                case 1: target = bm::Entity{int32_t(1 + random() % 60), int32_t(1 + random() % 2)}; break;
                case 2: target = targets[random() % targets.size()]; break;  // someone else's
                default: target = bm::Entity{int32_t(1 + random() % 200), 1}; break;
            }
        }
        kept.Resize(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) kept.Set(i, targets[i]);
        fresh.Begin();
        for (const bm::Entity target : targets) fresh.Claim(target);
        const bool expected = fresh.Exclusive();
        ASSERT_EQ(kept.Exclusive(), expected) << "pass " << pass;
        (expected ? exclusive : shared) += 1;
    }
    // Both answers must have come up often.
    EXPECT_GT(shared, 300);
    EXPECT_GT(exclusive, 300);
}

TEST(ClaimedTargets, ShrinkingGivesUpTheClaimsOfTheSlotsLeft) {
    ClaimedTargets kept;
    const bm::Entity a{5, 1}, b{5, 2};
    kept.Resize(3);
    kept.Set(0, a);
    kept.Set(1, b);
    EXPECT_TRUE(kept.Exclusive()) << "one index, two versions: two targets";
    kept.Set(2, a);
    EXPECT_FALSE(kept.Exclusive());
    kept.Resize(2);
    EXPECT_TRUE(kept.Exclusive());
    kept.Resize(3);
    EXPECT_TRUE(kept[2].IsNull()) << "a new slot claims nothing";
    kept.Set(2, bm::Entity::Null);
    kept.Set(1, bm::Entity::Null);
    EXPECT_TRUE(kept.Exclusive()) << "nulls are never shared";
}

}  // namespace
}  // namespace game
