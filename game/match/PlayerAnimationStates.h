// The animator states the state handlers track, their end and progress windows, and the IK,
// second-layer and weapon-socket choice each state word gives a character.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/Transforms.h"
#include "game/player/RenderVisible.h"

#include <cstdint>

namespace game {

struct ThirdPersonCharacterComponent;

struct PlayerAnimationStates {
    static constexpr uint32_t kDance = 0xB0A346EC;
    static constexpr uint32_t kTracked = 0x9DE3FC3D;  // a state with no role but the end rules
    static constexpr uint32_t kVictim = 0x71A6A713;
    static constexpr uint32_t kAttacker = 0xE36258CF;
    static constexpr uint32_t kHookAttack = 0x68B7A7D1;

    static constexpr float kEndWindow = 0.05f;
    static constexpr float kInProgressBelow = 0.95f;
    static constexpr float kInputLockFrom = 0.05f;

    static bool AtEnd(float normalizedTime) {
        const float d = normalizedTime - 1.0f;
        return (d < 0.0f ? -d : d) < kEndWindow;
    }

    struct Pose {
        float IkWeight = 0.0f;
        float Layer1Weight = 0.0f;
        bool OnSprintSocket = true;
    };
    // `hookAttackHasLayer`: the own character keeps the upper-body layer during the hook attack;
    // every other screen shows it without.
    static Pose PoseFor(uint32_t stateIndex, bool hookAttackHasLayer);

    // Applies the pose: IK weights and the second layer on the animator (skipped for an animator
    // without a second layer), and the weapon-animation socket's parent when it has a parent link
    // and the chosen socket exists. The IK targets are the character's linked target, hint and
    // aim-point objects in its own space; an IK whose object the character lacks keeps the
    // animated pose whatever its weight.
    static void Apply(bm::World& world, bm::Entity character, const ThirdPersonCharacterComponent& component,
                      bm::Animator* animator, const Pose& pose);
    // Shows or hides the weapon's renderer; a weapon without one is left alone.
    static void SetWeaponVisible(bm::World& world, bm::Entity weapon, bool visible);

    // What Apply and SetWeaponVisible touch besides the animator, looked up by entity: jobs may
    // share them as long as no two write one socket or weapon.
    struct Lookups {
        explicit Lookups(bm::World& world);
        bm::ComponentLookup<bm::LocalToWorld> World;
        bm::ComponentLookup<bm::Parent> Parents;
        bm::ComponentLookup<RenderVisible> Visible;
    };
    static void Apply(const Lookups& lookups, bm::Entity character, const ThirdPersonCharacterComponent& component,
                      bm::Animator* animator, const Pose& pose);
    static void SetWeaponVisible(const Lookups& lookups, bm::Entity weapon, bool visible);
};

}  // namespace game
