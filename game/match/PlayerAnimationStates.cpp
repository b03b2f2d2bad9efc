// The per-state pose table and how it lands on the animator, the socket hierarchy and the weapon.
#include "game/match/PlayerAnimationStates.h"

#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/RenderVisible.h"
#include "game/player/ThirdPersonCharacterComponent.h"

namespace game {

PlayerAnimationStates::Pose PlayerAnimationStates::PoseFor(uint32_t stateIndex, bool hookAttackHasLayer) {
    switch (static_cast<PlayerStates>(stateIndex)) {
        case PlayerStates::Relaod:
        case PlayerStates::CrouchRelaod: return {0.0f, 1.0f, true};
        case PlayerStates::HookAttack: return {0.0f, hookAttackHasLayer ? 1.0f : 0.0f, true};
        case PlayerStates::Crouch:
        case PlayerStates::None:
        case PlayerStates::NotGrounded: return {1.0f, 1.0f, false};
        default: return {0.0f, 0.0f, true};
    }
}

void PlayerAnimationStates::Apply(bm::World& world, const ThirdPersonCharacterComponent& component,
                                  bm::Animator* animator, const Pose& pose) {
    if (animator != nullptr && animator->LayerCount() >= 2) {
        for (size_t i = 0; i < animator->TwoBoneIKCount(); ++i) {
            bm::TwoBoneIKSettings& ik = animator->TwoBoneIK(i);
            ik.PositionWeight = ik.RotationWeight = ik.HintWeight = pose.IkWeight;
        }
        for (size_t i = 0; i < animator->AimIKCount(); ++i) animator->AimIK(i).Weight = pose.IkWeight;
        animator->SetLayerWeight(1, pose.Layer1Weight);
    }
    const bm::Entity socket = component.WeaponAnimationSocketEntity;
    const bm::Entity holder = pose.OnSprintSocket ? component.WeaponSocketSprintEntity : component.WeaponSocketEntity;
    if (socket.IsNull() || holder.IsNull() || !world.Exists(socket) || !world.HasComponent<bm::Parent>(socket)) return;
    // The parent link already exists, so moving it is a value write that the transform update
    // of this frame picks up, not a structural change.
    bm::Parent& parent = world.GetComponentRW<bm::Parent>(socket);
    if (parent.Value != holder) parent.Value = holder;
}

void PlayerAnimationStates::SetWeaponVisible(bm::World& world, bm::Entity weapon, bool visible) {
    if (weapon.IsNull() || !world.Exists(weapon) || !world.HasComponent<RenderVisible>(weapon)) return;
    if (world.IsEnabled<RenderVisible>(weapon) != visible) world.SetEnabled<RenderVisible>(weapon, visible);
}

}  // namespace game
