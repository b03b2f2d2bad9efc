// State word, input lock, weapon visibility and pose of the characters this world drives.
#include "game/match/ClientPlayerAnimationStateHandlerSystem.h"

#include "engine/character/CharacterBody.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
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

// One character's state word, finisher flag, idle flag, weapon visibility and pose. Writes only the
// character's own components, its animator, its weapon's enabled bit and its weapon-animation
// socket's parent; returns the input switch a client asks for (at most one per character).
ClientPlayerAnimationStateHandlerSystem::InputRequest ClientPlayerAnimationStateHandlerSystem::Handle(
    const Context& context, const Item& item) const {
    const bool isServer = context.IsServer;
    bm::Animator* animator = item.Animator;
    PlayerStateHolder& holder = *item.Holder;
    ThirdPersonCharacterControl& control = *item.Control;
    const bool isDead = item.HealthOf->IsDead();
    const bm::CharacterBody* body = context.Bodies.TryGet(item.Character);
    const bool grounded = body ? body->IsGrounded : control.IsGrounded;
    InputRequest input = InputRequest::None;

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
            if (!isServer && s != PlayerAnimationStates::kVictim && !isDead) input = InputRequest::On;
        } else if (tracked && info.NormalizedTime < PlayerAnimationStates::kInProgressBelow) {
            if (finisherState) {
                if (isServer)
                    SetState(holder, s == PlayerAnimationStates::kVictim ? PlayerStates::Victim : PlayerStates::Attacker);
                finisherPlaying = true;
                if (!isServer && info.NormalizedTime >= PlayerAnimationStates::kInputLockFrom && !isDead) input = InputRequest::Off;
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

    PlayerAnimationStates::SetWeaponVisible(context.States, item.Weapon, !(control.IsDancing || finisherPlaying));
    holder.IsIdel = control.MoveAxisValue.x == 0.0f && control.MoveAxisValue.y == 0.0f && grounded;
    PlayerAnimationStates::Apply(context.States, item.Character, *item.Component, animator,
                                 PlayerAnimationStates::PoseFor(holder.StateIndex, true));
    return input;
}

void ClientPlayerAnimationStateHandlerSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const Context context{bm::HasAny(world.Flags(), bm::WorldFlags::Server), bm::GetComponentLookup<bm::CharacterBody>(world, true),
                          PlayerAnimationStates::Lookups(world)};
    // Chunk by chunk rather than a lookup per component: nothing below changes the world's structure.
    // Gathered on the workers into each character's place in query order (reaching an animator
    // is a cache miss per character), weapons and sockets claimed there too.
    items_.resize(size_t(characters_.CalculateEntityCount()));
    written_.Begin();
    animators_.Begin(items_.size());
    characters_
        .ScheduleParallel([this](const bm::Entity character, const ThirdPersonCharacterComponent& component, const Health& health,
                                 const ActiveWeapon& activeWeapon, const CharacterAnimator& animator, PlayerStateHolder& holder,
                                 ThirdPersonCharacterControl& control, const bm::EntityIndexInQuery index) {
            items_[size_t(index.Value)] = Item{character, &component, &health, activeWeapon.Entity, animator.Animator.get(), &holder, &control};
            written_.ClaimConcurrent(activeWeapon.Entity);
            written_.ClaimConcurrent(component.WeaponAnimationSocketEntity);
            animators_.Claim(animator.Animator.get());
        })
        .Complete();
    ExclusiveTargets::Verdict verdict = written_.ConcurrentVerdict();
    if (verdict == ExclusiveTargets::Verdict::Unknown) {
        written_.Begin();
        for (const Item& item : items_) {
            written_.Claim(item.Weapon);
            written_.Claim(item.Component->WeaponAnimationSocketEntity);
        }
        verdict = written_.Exclusive() ? ExclusiveTargets::Verdict::Exclusive : ExclusiveTargets::Verdict::Shared;
    }

    // A client switches input, which must follow query order; so must characters that share a
    // weapon, a socket or an animator. Otherwise each character is independent of the others.
    const bool independent = context.IsServer && verdict == ExclusiveTargets::Verdict::Exclusive && !animators_.AnyRepeated();
    if (independent) {
        bm::Jobs::ScheduleParallelFor(int(items_.size()), kCharactersPerJob, [this, &context](const int begin, const int end) {
            for (int i = begin; i < end; ++i) Handle(context, items_[size_t(i)]);
        }).Complete();
        return;
    }
    for (const Item& item : items_) {
        const InputRequest input = Handle(context, item);
        if (input != InputRequest::None) SwitchInput(input == InputRequest::On);
    }
}

}  // namespace game
