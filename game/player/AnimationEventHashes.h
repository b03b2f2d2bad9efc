// Name hashes of the animation events the game compares against: a dance or finisher clip ends
// with "OnAnimationComplete", the hook attack marks its start and end.
#pragma once

#include "engine/animation/AnimationHash.h"

#include <cstdint>

namespace game {

struct AnimationEventHashes {
    static inline const uint32_t OnHookAttackStarted = bm::AnimationNameHash("OnHookAttackStarted");
    static inline const uint32_t OnHookAttackComplete = bm::AnimationNameHash("OnHookAttackComplete");
    static inline const uint32_t OnAnimationComplete = bm::AnimationNameHash("OnAnimationComplete");
};

}  // namespace game
