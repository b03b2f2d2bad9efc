// Test animators for the game's animation glue: a controller whose base layer enters any tracked
// state on demand, over one-second clips with footstep and landing events.
#pragma once

#include "engine/animation/AnimationLibrary.h"
#include "engine/animation/Animator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace game::testing {

inline std::filesystem::path GameAnimationFixtureRoot() {
    return std::filesystem::path(BM_SOURCE_DIR) / "game/player/tests/fixtures";
}

// The base layer's states by the int parameter "Pick".
enum class Pick : int32_t { Idle = 0, Dance = 1, Victim = 2, Attacker = 3, HookAttack = 4 };

class StatesAnimator {
public:
    StatesAnimator() {
        bm::AnimationLibrary library(GameAnimationFixtureRoot());
        const auto controller = library.LoadController("States");
        EXPECT_NE(controller, nullptr);
        animator = std::make_shared<bm::Animator>(controller);
    }

    // Enters `pick` at its start, then plays `normalizedTime` of its one-second clip.
    void Enter(Pick pick, float normalizedTime) {
        animator->SetInt(size_t{0}, static_cast<int32_t>(pick));
        animator->Update(++frame, 0.0f);
        animator->Update(++frame, normalizedTime);
    }
    void Advance(float seconds) { animator->Update(++frame, seconds); }

    std::shared_ptr<bm::Animator> animator;
    uint64_t frame = 0;
};

}  // namespace game::testing
