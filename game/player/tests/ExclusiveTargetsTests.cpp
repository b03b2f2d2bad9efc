// Whether a pass's written entities are each claimed once: repeats, null entities, reused indices
// and a new pass.
#include "game/player/ExclusiveTargets.h"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace game::testing
