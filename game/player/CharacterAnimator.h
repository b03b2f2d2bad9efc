// A character's animator in the entity world: the state machines, pose, IK and the events of its
// last evaluation. A copy of the component (an instantiated template, an entity moved between
// worlds) gets its own copy of the animator, so no two characters ever share one.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/ecs/TypeDescription.h"

#include <memory>
#include <utility>

namespace game {

struct CharacterAnimator {
    std::shared_ptr<bm::Animator> Animator;

    CharacterAnimator() = default;
    explicit CharacterAnimator(std::shared_ptr<bm::Animator> animator) : Animator(std::move(animator)) {}
    CharacterAnimator(const CharacterAnimator& other) : Animator(Clone(other.Animator)) {}
    CharacterAnimator& operator=(const CharacterAnimator& other) {
        if (this != &other) Animator = Clone(other.Animator);
        return *this;
    }
    CharacterAnimator(CharacterAnimator&&) noexcept = default;
    CharacterAnimator& operator=(CharacterAnimator&&) noexcept = default;

private:
    static std::shared_ptr<bm::Animator> Clone(const std::shared_ptr<bm::Animator>& animator) {
        return animator ? std::make_shared<bm::Animator>(*animator) : nullptr;
    }
};

BM_MANAGED_COMPONENT(CharacterAnimator);

}  // namespace game
