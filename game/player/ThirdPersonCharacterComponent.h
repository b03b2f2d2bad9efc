// The character's movement tuning, its dash, slide and climb state, and the entities of its
// sockets, inverse-kinematics chains and effects. Local to each world.
#pragma once

#include "engine/character/StepAndSlopeParameters.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace game {

// Holds the numbers that ThirdPersonCharacterAspect reads on each update, next to per-character
// state and references to related entities. The ground values shape the target speed, the air
// values act only while the body is ungrounded, and the step and slope settings feed the grounding
// and hit handling. The tuning numbers start at zero, which mostly means no movement at all, so
// they have to be filled in before the character can move.
struct ThirdPersonCharacterComponent {
    // How quickly VariableRotation turns the character toward the control's RotationVector, about
    // its own up axis.
    float RotationSharpness = 0.0f;
    // Target speed for a full-length MoveVector before the sprint, crouch and backward factors; a
    // MoveVector of length 0.5 asks for half of it.
    float GroundMaxSpeed = 0.0f;
    // How quickly the ground velocity closes on its target; the step length goes into the same
    // interpolation.
    float GroundedMovementSharpness = 0.0f;
    // Scales MoveVector into an acceleration that is multiplied by the step length: 20 over a step
    // of 0.05 adds at most 1 to the velocity.
    float AirAcceleration = 0.0f;
    // Limits what air steering can reach, measured against the up direction. Gravity is added
    // after the cap, so falling speed is not held by it.
    float AirMaxSpeed = 0.0f;
    // Divides the airborne velocity by 1 + dt * AirDrag on each step, the vertical part included,
    // so it also bounds falling speed: the fall settles near Gravity / AirDrag.
    float AirDrag = 0.0f;
    // Speed along the up axis right after a jump; it replaces the vertical speed rather than
    // adding to it.
    float JumpSpeed = 0.0f;
    // An acceleration vector, not a magnitude, so its direction matters. It is applied to the
    // velocity in the air and handed to the ground pushing stage while the physics update runs.
    bm::float3 Gravity{};
    // When set, each airborne step with move input makes an extra obstruction query and drops that
    // step's acceleration if it would push into a surface that gives no footing.
    bool PreventAirAccelerationAgainstUngroundedHits = false;
    // One set of limits shared by grounding, movement hits, velocity projection and the slope
    // change check, so these stages agree on what counts as ground.
    bm::StepAndSlopeParameters StepAndSlopeHandling{};
    // A plain factor on the target speed, so 1 means no change and the default 0 would bring a
    // sprinting character to a halt.
    float SprintSpeedMultiplier = 0.0f;
    // Used for crouching and again for moving backward, so a change here alters both, and a
    // character doing both gets it squared.
    float CrouchSpeedMultiplier = 0.0f;
    float JumpSpeedMultiplier = 0.0f;  // not read
    bm::float3 CharacterAimOffset{};
    float AirDecendValue = 0.0f;  // carried from the authoring; the movement does not read it
    // Dash, slide and climb keep their place and tuning in the layout; no movement performs them.
    float DashSpeed = 0.0f;
    float DashDuration = 0.0f;
    float DashTimer = 0.0f;
    float DashCooldownTimer = 0.0f;
    float DashCoolDownTime = 0.0f;
    bool IsDashing = false;
    bm::Entity NameTagSocketEntity;  // carries the floating name tag on clients
    float SlideSpeed = 0.0f;
    float SlideDuration = 0.0f;
    float SlideTimer = 0.0f;
    float SlideCooldownTimer = 0.0f;
    float SlideCoolDownTime = 0.0f;
    bool IsSliding = false;
    bm::float3 ClimbStartPosition{};
    double ClimbStartTime = 0.0;
    float ClimbDuration = 0.0f;
    float ClimbSpeed = 0.0f;
    float heightTolerance = 0.0f;
    bool IsClimbing = false;
    float StandingCameraYValue = 0.0f;
    float CrouchCameraYValue = 0.0f;
    bm::Entity WeaponSocketEntity;
    bm::Entity WeaponSocketSprintEntity;
    bm::Entity WeaponAnimationSocketEntity;  // holds the equipped weapon and grenade; reparented by state
    bm::Entity ViewEntity;  // shots start from its world transform
    bm::Entity DeathVFX;
    bm::Entity DeathVFXSpawnPoint;
    bm::Entity AnimatorTargetPoint;
    bm::Entity RightHandTwoBoneIK;
    bm::Entity LeftHandTwoBoneIK;
    bm::Entity LeftHandTwoBoneIKTarget;
    bm::Entity RightHandTwoBoneIKTarget;
    bm::Entity LeftHandTwoBoneIKHint;
    bm::Entity RightHandTwoBoneIKHint;
    bm::Entity HipsAimIK;
    bm::Entity RightHandAimIK;
    bm::Entity HealParticlePrefab;
    uint8_t HasProcessedDeath = 0;  // 0 until the character's death has been handled
    bool PathCalculated = false;
};

// Each field is marked DontReplicate, so a value changed on the server does not reach clients
// through this component; a new field needs the same mark to stay local.
BM_COMPONENT(ThirdPersonCharacterComponent,
             BM_FIELD(RotationSharpness, bm::DontReplicate()),
             BM_FIELD(GroundMaxSpeed, bm::DontReplicate()),
             BM_FIELD(GroundedMovementSharpness, bm::DontReplicate()),
             BM_FIELD(AirAcceleration, bm::DontReplicate()),
             BM_FIELD(AirMaxSpeed, bm::DontReplicate()),
             BM_FIELD(AirDrag, bm::DontReplicate()),
             BM_FIELD(JumpSpeed, bm::DontReplicate()),
             BM_FIELD(Gravity, bm::DontReplicate()),
             BM_FIELD(PreventAirAccelerationAgainstUngroundedHits, bm::DontReplicate()),
             BM_FIELD(StepAndSlopeHandling, bm::DontReplicate()),
             BM_FIELD(SprintSpeedMultiplier, bm::DontReplicate()),
             BM_FIELD(CrouchSpeedMultiplier, bm::DontReplicate()),
             BM_FIELD(JumpSpeedMultiplier, bm::DontReplicate()),
             BM_FIELD(CharacterAimOffset, bm::DontReplicate()),
             BM_FIELD(AirDecendValue, bm::DontReplicate()),
             BM_FIELD(DashSpeed, bm::DontReplicate()),
             BM_FIELD(DashDuration, bm::DontReplicate()),
             BM_FIELD(DashTimer, bm::DontReplicate()),
             BM_FIELD(DashCooldownTimer, bm::DontReplicate()),
             BM_FIELD(DashCoolDownTime, bm::DontReplicate()),
             BM_FIELD(IsDashing, bm::DontReplicate()),
             BM_FIELD(NameTagSocketEntity, bm::DontReplicate()),
             BM_FIELD(SlideSpeed, bm::DontReplicate()),
             BM_FIELD(SlideDuration, bm::DontReplicate()),
             BM_FIELD(SlideTimer, bm::DontReplicate()),
             BM_FIELD(SlideCooldownTimer, bm::DontReplicate()),
             BM_FIELD(SlideCoolDownTime, bm::DontReplicate()),
             BM_FIELD(IsSliding, bm::DontReplicate()),
             BM_FIELD(ClimbStartPosition, bm::DontReplicate()),
             BM_FIELD(ClimbStartTime, bm::DontReplicate()),
             BM_FIELD(ClimbDuration, bm::DontReplicate()),
             BM_FIELD(ClimbSpeed, bm::DontReplicate()),
             BM_FIELD(heightTolerance, bm::DontReplicate()),
             BM_FIELD(IsClimbing, bm::DontReplicate()),
             BM_FIELD(StandingCameraYValue, bm::DontReplicate()),
             BM_FIELD(CrouchCameraYValue, bm::DontReplicate()),
             BM_FIELD(WeaponSocketEntity, bm::DontReplicate()),
             BM_FIELD(WeaponSocketSprintEntity, bm::DontReplicate()),
             BM_FIELD(WeaponAnimationSocketEntity, bm::DontReplicate()),
             BM_FIELD(ViewEntity, bm::DontReplicate()),
             BM_FIELD(DeathVFX, bm::DontReplicate()),
             BM_FIELD(DeathVFXSpawnPoint, bm::DontReplicate()),
             BM_FIELD(AnimatorTargetPoint, bm::DontReplicate()),
             BM_FIELD(RightHandTwoBoneIK, bm::DontReplicate()),
             BM_FIELD(LeftHandTwoBoneIK, bm::DontReplicate()),
             BM_FIELD(LeftHandTwoBoneIKTarget, bm::DontReplicate()),
             BM_FIELD(RightHandTwoBoneIKTarget, bm::DontReplicate()),
             BM_FIELD(LeftHandTwoBoneIKHint, bm::DontReplicate()),
             BM_FIELD(RightHandTwoBoneIKHint, bm::DontReplicate()),
             BM_FIELD(HipsAimIK, bm::DontReplicate()),
             BM_FIELD(RightHandAimIK, bm::DontReplicate()),
             BM_FIELD(HealParticlePrefab, bm::DontReplicate()),
             BM_FIELD(HasProcessedDeath, bm::DontReplicate()),
             BM_FIELD(PathCalculated, bm::DontReplicate()));

}  // namespace game
