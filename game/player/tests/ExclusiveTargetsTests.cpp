// Whether a pass's written entities are each claimed once: repeats, null entities, and a new pass.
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
