// The parameter write of every driven character, by position in the controller's parameter list.
// Characters with animators of their own are written on the workers; the shared mirror then takes
// each field from the last character in query order that wrote it, as one pass in order leaves it.
#include "game/match/ThirdPersonPlayerAnimationSystem.h"

#include "engine/animation/AnimationHash.h"
#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

#include <algorithm>
#include <span>

namespace game {

namespace {

constexpr const char* kParameterNames[ThirdPersonPlayerAnimationSystem::kParameterCount] = {
    "Speed",       "Jump",       "Grounded",  "Crouch",    "InputX",        "InputY",      "IsIdle",
    "IsAiming",    "MotionSpeed", "IsShooting", "Sprint",   "IsDancing",     "DanceIndex",  "IsAttecking",
    "IsVictim",    "FinisherIndex", "IsDead",  "CombinedStates", "HookAttack"};

enum Index : size_t {
    kSpeed, kJump, kGrounded, kCrouch, kInputX, kInputY, kIsIdle, kIsAiming, kMotionSpeed, kIsShooting, kSprint,
    kIsDancing, kDanceIndex, kIsAttecking, kIsVictim, kFinisherIndex, kIsDead, kCombinedStates, kHookAttack
};

// Each write goes through the animator's typed setter and the mirror takes the value read back,
// so a parameter the controller declares with another type leaves both unchanged; `written` gets
// the parameter's bit when the mirror took it.
void WriteFloat(bm::Animator& animator, size_t index, float value, float& mirror, uint32_t& written) {
    animator.SetFloat(index, value);
    if (const auto stored = animator.Parameter(index); stored && stored->Type == bm::AnimatorParameterType::Float) {
        mirror = stored->Float;
        written |= 1u << index;
    }
}
void WriteBool(bm::Animator& animator, size_t index, bool value, bool& mirror, uint32_t& written) {
    animator.SetBool(index, value);
    if (const auto stored = animator.Parameter(index); stored && stored->Type == bm::AnimatorParameterType::Bool) {
        mirror = stored->Bool;
        written |= 1u << index;
    }
}

// The mirror field of one parameter, copied.
void CopyField(size_t index, const InputStateData& from, InputStateData& to) {
    switch (index) {
        case kSpeed: to.Speed = from.Speed; break;
        case kJump: to.Jump = from.Jump; break;
        case kGrounded: to.Grounded = from.Grounded; break;
        case kCrouch: to.Crouch = from.Crouch; break;
        case kInputX: to.InputX = from.InputX; break;
        case kInputY: to.InputY = from.InputY; break;
        case kIsIdle: to.IsIdle = from.IsIdle; break;
        case kIsAiming: to.FreeFall = from.FreeFall; break;
        case kMotionSpeed: to.MotionSpeed = from.MotionSpeed; break;
        case kIsShooting: to.IsShooting = from.IsShooting; break;
        case kSprint: to.Sprint = from.Sprint; break;
        case kIsDancing: to.IsDancing = from.IsDancing; break;
        case kDanceIndex: to.DanceIndex = from.DanceIndex; break;
        case kIsAttecking: to.IsAttecking = from.IsAttecking; break;
        case kIsVictim: to.IsVictim = from.IsVictim; break;
        case kFinisherIndex: to.FinisherIndex = from.FinisherIndex; break;
        case kIsDead: to.IsDead = from.IsDead; break;
        case kCombinedStates: to.CombinedStates = from.CombinedStates; break;
        case kHookAttack: to.HookAttack = from.HookAttack; break;
        default: break;
    }
}

}  // namespace

void ThirdPersonPlayerAnimationSystem::OnCreate() {
    for (size_t i = 0; i < kParameterCount; ++i) {
        descriptors_[i].Name = bm::FixedString512Bytes(kParameterNames[i]);
        descriptors_[i].NameHash = bm::AnimationNameHash(kParameterNames[i]);
    }
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<ThirdPersonCharacterComponent, bm::GhostOwnerIsLocal, Health,
                                              ThirdPersonCharacterControl, PlayerFinisherState>()
                                     .WithAllRW<CharacterAnimator>());
    RequireForUpdate(characters_);
}

float ThirdPersonPlayerAnimationSystem::Speed(const bm::float3& moveVector, bool sprint, bool crouch,
                                              float sprintMultiplier, float crouchMultiplier) {
    const float m = sprint ? sprintMultiplier : (crouch ? crouchMultiplier : sprintMultiplier);
    const float scaled = glm::length(moveVector * m);
    // Standing still is the zero vector; a ground-plane move along world z alone is still a walk.
    if (moveVector == bm::float3(0.0f) || sprint) return scaled;
    // The move length itself rather than scaled / m, which a zero factor would turn into NaN.
    const float t = glm::length(moveVector);
    return t * -0.70000005f + 1.7f;
}

bool ThirdPersonPlayerAnimationSystem::WriteParameters(bm::Animator& animator,
                                                       const ThirdPersonCharacterComponent& component,
                                                       const ThirdPersonCharacterControl& control,
                                                       const PlayerFinisherState& finisher, const Health& health,
                                                       InputStateData& mirror) {
    uint32_t written = 0;
    return Write(animator, component, control, finisher, health, mirror, written);
}

bool ThirdPersonPlayerAnimationSystem::Write(bm::Animator& animator, const ThirdPersonCharacterComponent& component,
                                             const ThirdPersonCharacterControl& control, const PlayerFinisherState& finisher,
                                             const Health& health, InputStateData& mirror, uint32_t& written) {
    if (animator.Parameters().size() < kParameterCount) return false;
    const float speed = Speed(control.MoveVector, control.Sprint, control.Crouch, component.SprintSpeedMultiplier,
                              component.CrouchSpeedMultiplier);
    WriteFloat(animator, kSpeed, speed, mirror.Speed, written);
    WriteBool(animator, kJump, control.Jump, mirror.Jump, written);
    WriteBool(animator, kGrounded, control.IsGrounded, mirror.Grounded, written);
    WriteBool(animator, kCrouch, control.Crouch, mirror.Crouch, written);
    WriteFloat(animator, kInputX, control.MoveAxisValue.x, mirror.InputX, written);
    WriteFloat(animator, kInputY, control.MoveAxisValue.y, mirror.InputY, written);
    const auto storedSpeed = animator.Parameter(kSpeed);
    WriteBool(animator, kIsIdle, storedSpeed && storedSpeed->Float == 0.0f, mirror.IsIdle, written);
    WriteBool(animator, kIsAiming, control.IsAiming, mirror.FreeFall, written);
    WriteFloat(animator, kMotionSpeed, control.Sprint ? 1.1f : 1.0f, mirror.MotionSpeed, written);
    WriteBool(animator, kIsShooting, control.IsShooting, mirror.IsShooting, written);
    WriteBool(animator, kSprint, control.Sprint, mirror.Sprint, written);
    WriteBool(animator, kIsDancing, control.IsDancing, mirror.IsDancing, written);
    WriteFloat(animator, kDanceIndex, static_cast<float>(control.DanceIndex), mirror.DanceIndex, written);
    WriteBool(animator, kIsAttecking, finisher.IsPlayerAttecker, mirror.IsAttecking, written);
    WriteBool(animator, kIsVictim, finisher.IsPlayerVictim, mirror.IsVictim, written);
    WriteFloat(animator, kFinisherIndex, static_cast<float>(finisher.AnimationIndex), mirror.FinisherIndex, written);
    // A finisher victim keeps its earlier value so the finisher clip plays out before the death.
    if (!finisher.IsPlayerVictim) WriteBool(animator, kIsDead, health.IsDead(), mirror.IsDead, written);
    mirror.CombinedStates = control.IsReloading ? 5 : 0;
    animator.SetInt(kCombinedStates, mirror.CombinedStates);
    written |= 1u << kCombinedStates;
    WriteBool(animator, kHookAttack, control.IsAttackPerformed && finisher.HookAttack, mirror.HookAttack, written);
    return true;
}

void ThirdPersonPlayerAnimationSystem::OnUpdate() {
    // One pass on the workers, chunk by chunk: each character claims its animator and, when it is
    // the first to, writes it and its own mirror. The animators are written, as the read-write
    // access of the query marks them. Characters that share an animator (which the claims report)
    // are then all written again one after another in query order: a write sets each parameter
    // from the character's own components alone, so the animators end exactly as that one pass
    // leaves them, whatever the first pass wrote.
    const size_t count = size_t(characters_.CalculateEntityCount());
    items_.resize(count);
    claims_.Begin(count);
    characters_
        .ScheduleParallel([this](const ThirdPersonCharacterComponent& component, const ThirdPersonCharacterControl& control,
                                 const PlayerFinisherState& finisher, const Health& health, CharacterAnimator& animator,
                                 const bm::EntityIndexInQuery index) {
            Item& item = items_[size_t(index.Value)];
            item.Animator = animator.Animator.get();
            item.Component = &component;
            item.Control = &control;
            item.Finisher = &finisher;
            item.HealthOf = &health;
            item.Written = 0;
            // No animator, nothing to write. One with too few parameters is skipped by the write.
            if (claims_.Claim(item.Animator)) Write(*item.Animator, component, control, finisher, health, item.Mirror, item.Written);
        })
        .Complete();
    if (claims_.AnyRepeated()) {
        for (Item& item : items_) {
            if (item.Animator == nullptr) continue;
            WriteParameters(*item.Animator, *item.Component, *item.Control, *item.Finisher, *item.HealthOf, inputStateData);
        }
        return;
    }
    // From the last character back: each field is settled by the first that wrote it.
    uint32_t unsettled = (1u << kParameterCount) - 1u;
    for (auto it = items_.rbegin(); it != items_.rend() && unsettled != 0; ++it) {
        const uint32_t take = it->Written & unsettled;
        for (size_t index = 0; index < kParameterCount; ++index) {
            if (take & (1u << index)) CopyField(index, it->Mirror, inputStateData);
        }
        unsettled &= ~take;
    }
}

void ThirdPersonPlayerAnimationSystem::ControlManagedAnimatorControllers(
    const InputStateData& data, std::span<bm::Animator* const> animators) const {
    const float floats[kParameterCount] = {data.Speed, 0, 0, 0, data.InputX, data.InputY, 0, 0, data.MotionSpeed, 0, 0,
                                           0, data.DanceIndex, 0, 0, data.FinisherIndex, 0, 0, 0};
    const bool bools[kParameterCount] = {false, data.Jump, data.Grounded, data.Crouch, false, false, data.IsIdle,
                                         data.FreeFall, false, data.IsShooting, data.Sprint, data.IsDancing, false,
                                         data.IsAttecking, data.IsVictim, false, data.IsDead, false, data.HookAttack};
    for (bm::Animator* animator : animators) {
        if (animator == nullptr) continue;
        for (size_t i = 0; i < kParameterCount; ++i) {
            const std::string_view name = descriptors_[i].Name.View();
            if (!animator->ParameterIndex(name)) continue;
            switch (i) {
                case kSpeed: case kInputX: case kInputY: case kMotionSpeed: case kDanceIndex: case kFinisherIndex:
                    animator->SetFloat(name, floats[i]);
                    break;
                case kCombinedStates: animator->SetInt(name, data.CombinedStates); break;
                default: animator->SetBool(name, bools[i]); break;
            }
        }
    }
}

}  // namespace game
