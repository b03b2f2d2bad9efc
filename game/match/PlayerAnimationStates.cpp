// The per-state pose table and how it lands on the animator, the socket hierarchy and the weapon.
#include "game/match/PlayerAnimationStates.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/RenderVisible.h"
#include "game/player/ThirdPersonCharacterComponent.h"

#include <optional>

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

PlayerAnimationStates::Lookups::Lookups(bm::World& world)
    : World(bm::GetComponentLookup<bm::LocalToWorld>(world, true)),
      Parents(bm::GetComponentLookup<bm::Parent>(world, false)),
      Visible(bm::GetComponentLookup<RenderVisible>(world, false)) {}

namespace {

// Where a linked object stands in the character's own space (the animator's model space), from
// the poses of the last transform update; none when the link or a pose is missing.
// The inverse is taken only once a linked object needs it: characters without target objects,
// the common case, pay nothing.
struct CharacterSpace {
    const bm::ComponentLookup<bm::LocalToWorld>& transforms;
    bm::Entity character;
    mutable std::optional<glm::mat4> worldToCharacter;

    std::optional<bm::float3> PositionOf(bm::Entity object) const {
        const bm::LocalToWorld* at = object.IsNull() ? nullptr : transforms.TryGet(object);
        if (at == nullptr) return std::nullopt;
        if (!worldToCharacter) {
            const bm::LocalToWorld* self = character.IsNull() ? nullptr : transforms.TryGet(character);
            if (self == nullptr) return std::nullopt;
            worldToCharacter = glm::inverse(self->Value);
        }
        return bm::float3(*worldToCharacter * glm::vec4(at->Value[3]));
    }
};

}  // namespace

void PlayerAnimationStates::Apply(bm::World& world, bm::Entity character, const ThirdPersonCharacterComponent& component,
                                  bm::Animator* animator, const Pose& pose) {
    Apply(Lookups(world), character, component, animator, pose);
}

void PlayerAnimationStates::Apply(const Lookups& lookups, bm::Entity character, const ThirdPersonCharacterComponent& component,
                                  bm::Animator* animator, const Pose& pose) {
    if (animator != nullptr && animator->LayerCount() >= 2) {
        const CharacterSpace space{lookups.World, character, std::nullopt};
        const bm::Skeleton& skeleton = animator->GetSkeleton();
        for (size_t i = 0; i < animator->TwoBoneIKCount(); ++i) {
            bm::TwoBoneIKSettings& ik = animator->TwoBoneIK(i);
            ik.PositionWeight = ik.RotationWeight = ik.HintWeight = pose.IkWeight;
            const bool left = i < skeleton.TwoBoneIKChains().size() && skeleton.TwoBoneIKChains()[i].Name == "LeftHandTwoBoneIK";
            const std::optional<bm::float3> target = space.PositionOf(left ? component.LeftHandTwoBoneIKTarget : component.RightHandTwoBoneIKTarget);
            const std::optional<bm::float3> hint = space.PositionOf(left ? component.LeftHandTwoBoneIKHint : component.RightHandTwoBoneIKHint);
            ik.HasTarget = target.has_value();
            if (target) ik.Target = *target;
            ik.HasHint = hint.has_value();
            if (hint) ik.Hint = *hint;
        }
        const std::optional<bm::float3> aimPoint = space.PositionOf(component.AnimatorTargetPoint);
        for (size_t i = 0; i < animator->AimIKCount(); ++i) {
            bm::AimIKSettings& ik = animator->AimIK(i);
            ik.Weight = pose.IkWeight;
            ik.HasTarget = aimPoint.has_value();
            if (aimPoint) ik.Target = *aimPoint;
        }
        animator->SetLayerWeight(1, pose.Layer1Weight);
    }
    const bm::Entity socket = component.WeaponAnimationSocketEntity;
    const bm::Entity holder = pose.OnSprintSocket ? component.WeaponSocketSprintEntity : component.WeaponSocketEntity;
    if (socket.IsNull() || holder.IsNull()) return;
    // The parent link already exists, so moving it is a value write that the transform update
    // of this frame picks up, not a structural change.
    const bm::Parent* parent = lookups.Parents.TryGet(socket);
    if (parent != nullptr && parent->Value != holder) lookups.Parents.GetRW(socket).Value = holder;
}

void PlayerAnimationStates::SetWeaponVisible(bm::World& world, bm::Entity weapon, bool visible) {
    SetWeaponVisible(Lookups(world), weapon, visible);
}

void PlayerAnimationStates::SetWeaponVisible(const Lookups& lookups, bm::Entity weapon, bool visible) {
    if (weapon.IsNull() || !lookups.Visible.HasComponent(weapon)) return;
    if (lookups.Visible.IsEnabled(weapon) != visible) lookups.Visible.SetEnabled(weapon, visible);
}

}  // namespace game
