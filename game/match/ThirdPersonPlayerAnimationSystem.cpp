// The parameter write of every driven character, by position in the controller's parameter list.
#include "game/match/ThirdPersonPlayerAnimationSystem.h"

#include "engine/animation/AnimationHash.h"
#include "engine/net/GhostComponents.h"
#include "game/player/Health.h"
#include "game/match/PlayerFinisherState.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"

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
// so a parameter the controller declares with another type leaves both unchanged.
void WriteFloat(bm::Animator& animator, size_t index, float value, float& mirror) {
    animator.SetFloat(index, value);
    if (const auto stored = animator.Parameter(index); stored && stored->Type == bm::AnimatorParameterType::Float)
        mirror = stored->Float;
}
void WriteBool(bm::Animator& animator, size_t index, bool value, bool& mirror) {
    animator.SetBool(index, value);
    if (const auto stored = animator.Parameter(index); stored && stored->Type == bm::AnimatorParameterType::Bool)
        mirror = stored->Bool;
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
    if (animator.Parameters().size() < kParameterCount) return false;
    const float speed = Speed(control.MoveVector, control.Sprint, control.Crouch, component.SprintSpeedMultiplier,
                              component.CrouchSpeedMultiplier);
    WriteFloat(animator, kSpeed, speed, mirror.Speed);
    WriteBool(animator, kJump, control.Jump, mirror.Jump);
    WriteBool(animator, kGrounded, control.IsGrounded, mirror.Grounded);
    WriteBool(animator, kCrouch, control.Crouch, mirror.Crouch);
    WriteFloat(animator, kInputX, control.MoveAxisValue.x, mirror.InputX);
    WriteFloat(animator, kInputY, control.MoveAxisValue.y, mirror.InputY);
    const auto storedSpeed = animator.Parameter(kSpeed);
    WriteBool(animator, kIsIdle, storedSpeed && storedSpeed->Float == 0.0f, mirror.IsIdle);
    WriteBool(animator, kIsAiming, control.IsAiming, mirror.FreeFall);
    WriteFloat(animator, kMotionSpeed, control.Sprint ? 1.1f : 1.0f, mirror.MotionSpeed);
    WriteBool(animator, kIsShooting, control.IsShooting, mirror.IsShooting);
    WriteBool(animator, kSprint, control.Sprint, mirror.Sprint);
    WriteBool(animator, kIsDancing, control.IsDancing, mirror.IsDancing);
    WriteFloat(animator, kDanceIndex, static_cast<float>(control.DanceIndex), mirror.DanceIndex);
    WriteBool(animator, kIsAttecking, finisher.IsPlayerAttecker, mirror.IsAttecking);
    WriteBool(animator, kIsVictim, finisher.IsPlayerVictim, mirror.IsVictim);
    WriteFloat(animator, kFinisherIndex, static_cast<float>(finisher.AnimationIndex), mirror.FinisherIndex);
    // A finisher victim keeps its earlier value so the finisher clip plays out before the death.
    if (!finisher.IsPlayerVictim) WriteBool(animator, kIsDead, health.IsDead(), mirror.IsDead);
    mirror.CombinedStates = control.IsReloading ? 5 : 0;
    animator.SetInt(kCombinedStates, mirror.CombinedStates);
    WriteBool(animator, kHookAttack, control.IsAttackPerformed && finisher.HookAttack, mirror.HookAttack);
    return true;
}

void ThirdPersonPlayerAnimationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    for (const bm::Entity character : characters_.ToEntityArray()) {
        const CharacterAnimator& animator = world.GetComponentObject<CharacterAnimator>(character);
        if (!animator.Animator) continue;
        WriteParameters(*animator.Animator, world.GetComponent<ThirdPersonCharacterComponent>(character),
                        world.GetComponent<ThirdPersonCharacterControl>(character),
                        world.GetComponent<PlayerFinisherState>(character), world.GetComponent<Health>(character),
                        inputStateData);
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
