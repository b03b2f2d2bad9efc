// A character's animator in the entity world: the state machines, pose, IK and the events of its
// last evaluation. Held by pointer so that copies of the entity between worlds share nothing.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/ecs/TypeDescription.h"

#include <memory>

namespace game {

struct CharacterAnimator {
    std::shared_ptr<bm::Animator> Animator;
};

BM_MANAGED_COMPONENT(CharacterAnimator);

}  // namespace game
