// The name hash must match xxHash32 exactly: server and clients compare state hashes with
// constants the game fixes.
#include "engine/animation/AnimationHash.h"

#include <gtest/gtest.h>

#include <string_view>

namespace bm {
namespace {

uint32_t Xx(std::string_view s) {
    return XxHash32(std::as_bytes(std::span(s.data(), s.size())), 0);
}

TEST(AnimationHash, MatchesPublishedXxHash32Values) {
    EXPECT_EQ(Xx(""), 0x02CC5D05u);
    EXPECT_EQ(Xx("abc"), 0x32D153FFu);
    // Longer than one 16-byte stripe, with a tail of 4-byte words and single bytes.
    EXPECT_EQ(Xx("Nobody inspects the spammish repetition"), 0xE2293B2Fu);
}

TEST(AnimationHash, EmptyNameIsZeroAndOtherNamesAreXxHash) {
    EXPECT_EQ(AnimationNameHash(""), 0u);
    EXPECT_EQ(AnimationNameHash("abc"), 0x32D153FFu);
    EXPECT_NE(AnimationNameHash("OnAnimationComplete"), AnimationNameHash("OnHookAttackComplete"));
}

TEST(AnimationHash, SeedChangesTheHash) {
    const std::string_view s = "abc";
    EXPECT_NE(XxHash32(std::as_bytes(std::span(s.data(), s.size())), 1), Xx(s));
}

}  // namespace
}  // namespace bm
