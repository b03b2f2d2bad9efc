// State word, input lock, weapon visibility and pose of the characters this world drives.
#include "game/match/ClientPlayerAnimationStateHandlerSystem.h"

#include "engine/character/CharacterBody.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/PlayerAnimationStates.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/GameplayInputSwitch.h"
#include "game/player/PlayerStateHolder.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/weapons/ActiveWeapon.h"

#include <algorithm>

namespace game {

namespace {

void SetState(PlayerStateHolder& holder, PlayerStates state) {
    holder.StateIndex = static_cast<uint32_t>(state);
    holder.PlayerCurrentState = state;
}

}  // namespace

void ClientPlayerAnimationStateHandlerSystem::OnCreate() {
    m_StateNames = {PlayerAnimationStates::kDance, PlayerAnimationStates::kTracked, PlayerAnimationStates::kVictim,
                    PlayerAnimationStates::kAttacker, PlayerAnimationStates::kHookAttack};
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal, Health, ActiveWeapon,
                                              PlayerFinisherState, CharacterAnimator>()
                                     .WithAllRW<PlayerStateHolder, ThirdPersonCharacterControl>());
    RequireForUpdate(characters_);
}

void ClientPlayerAnimationStateHandlerSystem::SwitchInput(bool enable) {
    if (inputSwitch_ == nullptr) return;
    if (!enable) {
        inputSwitch_->ManageInputActionStatus(false);
        inputHeldOff_ = true;
        return;
    }
    // Only input this system switched off comes back on, and never under an open menu, which
    // keeps input off until it closes.
    if (!inputHeldOff_) return;
    inputHeldOff_ = false;
    if (!inputSwitch_->IsMenuShown()) inputSwitch_->ManageInputActionStatus(true);
}

void ClientPlayerAnimationStateHandlerSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bool isServer = bm::HasAny(world.Flags(), bm::WorldFlags::Server);
    const bm::ComponentLookup<bm::CharacterBody> bodies = bm::GetComponentLookup<bm::CharacterBody>(world, true);
    // Chunk by chunk rather than a lookup per component: nothing below changes the world's structure.
    characters_.ForEach([&](const bm::Entity character, const ThirdPersonCharacterComponent& component, const Health& health,
                            const ActiveWeapon& activeWeapon, PlayerStateHolder& holder, ThirdPersonCharacterControl& control) {
        bm::Animator* animator = world.GetComponentObject<CharacterAnimator>(character).Animator.get();
        const bool isDead = health.IsDead();
        const bm::CharacterBody* body = bodies.TryGet(character);
        const bool grounded = body ? body->IsGrounded : control.IsGrounded;

        bool finisherPlaying = false;
        bool hookPlaying = false;
        if (animator != nullptr) {
            const bm::AnimatorStateInfo info = animator->CurrentStateInfo(0);
            const uint32_t s = info.NameHash;
            const bool tracked = std::find(m_StateNames.begin(), m_StateNames.end(), s) != m_StateNames.end();
            const bool finisherState = s == PlayerAnimationStates::kVictim || s == PlayerAnimationStates::kAttacker;
            if (tracked && PlayerAnimationStates::AtEnd(info.NormalizedTime)) {
                if (finisherState) control.IsInFinisherState = false;
                if (isServer) SetState(holder, PlayerStates::None);
                if (!isServer && s != PlayerAnimationStates::kVictim && !isDead) SwitchInput(true);
            } else if (tracked && info.NormalizedTime < PlayerAnimationStates::kInProgressBelow) {
                if (finisherState) {
                    if (isServer)
                        SetState(holder, s == PlayerAnimationStates::kVictim ? PlayerStates::Victim : PlayerStates::Attacker);
                    finisherPlaying = true;
                    if (!isServer && info.NormalizedTime >= PlayerAnimationStates::kInputLockFrom && !isDead)
                        SwitchInput(false);
                } else if (s == PlayerAnimationStates::kHookAttack) {
                    if (isServer) SetState(holder, PlayerStates::HookAttack);
                    hookPlaying = true;
                }
            }
        }

        if (isDead) {
            if (isServer) SetState(holder, PlayerStates::Dead);
        } else if (control.Sprint) {
            if (isServer) SetState(holder, grounded ? PlayerStates::Sprint : PlayerStates::NotGrounded);
        } else if (control.IsReloading && control.Crouch) {
            if (isServer) SetState(holder, PlayerStates::CrouchRelaod);
        } else if (control.Crouch) {
            if (isServer) SetState(holder, PlayerStates::Crouch);
        } else if (control.IsReloading) {
            if (isServer) SetState(holder, PlayerStates::Relaod);
        } else if (control.IsDancing) {
            if (isServer) SetState(holder, PlayerStates::Dance);
        } else if (grounded) {
            if (!finisherPlaying && !hookPlaying) {
                control.IsInFinisherState = false;
                if (isServer) SetState(holder, PlayerStates::None);
            }
        } else if (isServer) {
            SetState(holder, PlayerStates::NotGrounded);
        }

        PlayerAnimationStates::SetWeaponVisible(world, activeWeapon.Entity, !(control.IsDancing || finisherPlaying));
        holder.IsIdel = control.MoveAxisValue.x == 0.0f && control.MoveAxisValue.y == 0.0f && grounded;
        PlayerAnimationStates::Apply(world, character, component, animator, PlayerAnimationStates::PoseFor(holder.StateIndex, true));
    });
}

}  // namespace game
