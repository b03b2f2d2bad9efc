// The character's fixed-step physics update, velocity control and rotation update.
#include "game/player/ThirdPersonCharacterAspect.h"

#include "engine/character/CharacterUtilities.h"

#include <cmath>

namespace game {

using namespace bm;

// Moves one character in a fixed-step physics update and turns it in a separate variable-rate
// update. The physics update passes this object to the package's stages, which put their
// collision, grounding and projection questions to the overrides below; most of those forward to
// the package defaults with the component's step and slope settings. Velocity control sits between
// grounding and movement, because it reads the ground result and sets the velocity that movement
// then uses. Component and control are held by reference, so writes such as IsGrounded reach the
// caller's objects.
ThirdPersonCharacterAspect::ThirdPersonCharacterAspect(bm::CharacterAspect character, ThirdPersonCharacterComponent& component,
                                                       ThirdPersonCharacterControl& control, game::ActiveWeapon& weapon)
    : CharacterAspect(character), CharacterComponent(component), CharacterControl(control), ActiveWeapon(weapon) {
    StepAndSlope = component.StepAndSlopeHandling;
}

void ThirdPersonCharacterAspect::PhysicsUpdate(ThirdPersonCharacterUpdateContext& context, CharacterUpdateContext& baseContext) {
    bm::CharacterAspect& c = CharacterAspect;
    // Copied again at each step, so tuning changed since construction takes effect here as well as
    // in the overrides, which read the component directly.
    StepAndSlope = CharacterComponent.StepAndSlopeHandling;
    c.Initialize(baseContext, baseContext.DeltaTime);
    c.ParentMovement(c.Body.WasGroundedBeforeUpdate);
    c.Grounding(*this);
    HandleVelocityControl(context, baseContext);
    c.PreventGroundingFromFutureSlopeChange(*this, CharacterComponent.StepAndSlopeHandling, 0.05f, 0.05f, 0.25f);
    c.GroundPushing(CharacterComponent.Gravity, 1.0f);
    c.MovementAndDecollisions(*this);
    c.MovingPlatformDetection();
    c.ParentMomentum();
    c.ProcessStatefulHits();
}

void ThirdPersonCharacterAspect::HandleVelocityControl(ThirdPersonCharacterUpdateContext&, CharacterUpdateContext& baseContext) {
    const float dt = baseContext.DeltaTime;
    CharacterBody& body = CharacterAspect.Body;
    ThirdPersonCharacterComponent& tuning = CharacterComponent;
    ThirdPersonCharacterControl& control = CharacterControl;
    float3& velocity = body.RelativeVelocity;

    // On a parent, the wish and the velocity are both turned by the parent's rotation, so a
    // character on a turning platform keeps its heading relative to it.
    if (body.ParentEntity != Entity::Null) {
        control.MoveVector = body.RotationFromParent * control.MoveVector;
        velocity = body.RotationFromParent * velocity;
    }
    // Taken before the jump below clears the body's flag, so on the step that jumps control still
    // reads grounded.
    control.IsGrounded = body.IsGrounded;

    if (body.IsGrounded) {
        float3 target = control.MoveVector * tuning.GroundMaxSpeed;
        // The factors multiply together: with a maximum of 6, sprint 1.5 and crouch 0.5, sprinting
        // backward gives 6 * 1.5 * 0.5 = 4.5, and crouching backward gives 6 * 0.5 * 0.5 = 1.5.
        if (control.Sprint) target *= tuning.SprintSpeedMultiplier;
        if (control.Crouch) target *= tuning.CrouchSpeedMultiplier;
        if (control.MoveAxisValue.y < 0.0f) target *= tuning.CrouchSpeedMultiplier;
        if (control.IsInFinisherState) {
            control.MoveVector = float3(0.0f);
            velocity = float3(0.0f);
        } else {
            CharacterUtilities::InterpolatedGroundMove(velocity, target, tuning.GroundedMovementSharpness, dt, body.GroundingUp,
                                                       body.GroundHit.Normal);
        }
        if (control.Jump) {
            // The part of the velocity along the up axis is removed first, so the jump starts at
            // exactly JumpSpeed: moving down at 2 with a JumpSpeed of 10 leaves at 10, not 8. The
            // finite check keeps a NaN or infinity in that part from spreading through the
            // subtraction.
            const float3 along = body.GroundingUp * glm::dot(velocity, body.GroundingUp);
            if (std::isfinite(along.x) && std::isfinite(along.y) && std::isfinite(along.z)) velocity -= along;
            velocity += body.GroundingUp * tuning.JumpSpeed;
            // Flag and hit are cleared together so that the stages after velocity control see an
            // airborne character in this same step.
            body.IsGrounded = false;
            body.GroundHit = CharacterGroundHit{};
        }
        // Gravity and drag below apply to airborne steps only; a jump also returns here, so they
        // first act on it in a later step.
        return;
    }

    const float3 airAcceleration = control.MoveVector * tuning.AirAcceleration;
    if (glm::dot(airAcceleration, airAcceleration) > 0.0f) {
        const float3 remembered = velocity;
        CharacterUtilities::CappedAirMove(velocity, airAcceleration * dt, tuning.AirMaxSpeed, body.GroundingUp);
        // The test uses the already accelerated velocity; if that would run into something the
        // character cannot stand on, only this step's acceleration is undone, and gravity and drag
        // still follow.
        if (tuning.PreventAirAccelerationAgainstUngroundedHits &&
            CharacterAspect.MovementWouldHitNonGroundedObstruction(*this, velocity * dt)) {
            velocity = remembered;
        }
    }
    velocity += tuning.Gravity * dt;
    // Dividing by 1 + dt * drag can slow the velocity but not reverse it, however long the step:
    // dt 0.1 and drag 2 give a factor of 1 / 1.2, about 0.83. Zero drag leaves it unchanged.
    velocity *= 1.0f / (1.0f + dt * tuning.AirDrag);
}

void ThirdPersonCharacterAspect::VariableUpdate(ThirdPersonCharacterUpdateContext&, CharacterUpdateContext& baseContext) {
    VariableRotation(CharacterAspect.Transform.Rotation, CharacterAspect.Body, CharacterControl, CharacterComponent, baseContext.DeltaTime);
}

void ThirdPersonCharacterAspect::VariableRotation(glm::quat& rotation, const CharacterBody& body,
                                                  const ThirdPersonCharacterControl& control,
                                                  const ThirdPersonCharacterComponent& component, const float deltaTime) {
    // Adds the parent's fixed-step rotation, scaled to this update's length, before the
    // character's own turn, and does so even when there is no direction to turn toward.
    CharacterUtilities::AddVariableRateRotationFromFixedRateRotation(rotation, body.RotationFromParent, deltaTime,
                                                                    body.LastPhysicsStepLength);
    const float3 direction = CharacterUtilities::NormalizeSafe(control.RotationVector);
    // A zero RotationVector gives no direction, so the character keeps its current facing.
    if (glm::dot(direction, direction) <= 0.0f) return;
    CharacterUtilities::SlerpTowardsDirectionAroundUp(rotation, deltaTime, direction, rotation * float3(0, 1, 0),
                                                      component.RotationSharpness);
}

void ThirdPersonCharacterAspect::UpdateGroundingUp(bm::CharacterAspect& character) { character.DefaultUpdateGroundingUp(); }

// Materials with any other collision response are ignored by the character's collision handling.
bool ThirdPersonCharacterAspect::CanCollideWithHit(bm::CharacterAspect&, const BasicHit& hit) {
    return hit.Material.CollisionResponse == CollisionResponsePolicy::Collide ||
           hit.Material.CollisionResponse == CollisionResponsePolicy::CollideRaiseCollisionEvents;
}

bool ThirdPersonCharacterAspect::IsGroundedOnHit(bm::CharacterAspect& character, const BasicHit& hit) {
    return character.DefaultIsGroundedOnHit(hit, CharacterComponent.StepAndSlopeHandling);
}

void ThirdPersonCharacterAspect::OnMovementHit(bm::CharacterAspect& character, KinematicCharacterHit& hit,
                                               float3& remainingMovementDirection, float& remainingMovementLength,
                                               const float3& originalVelocityDirection, float hitDistance) {
    const StepAndSlopeParameters& s = CharacterComponent.StepAndSlopeHandling;
    character.DefaultOnMovementHit(*this, hit, remainingMovementDirection, remainingMovementLength, originalVelocityDirection,
                                   hitDistance, s.HandleSteps, s.MaxStepHeight, s.StepGroundingCheckWidth);
}

void ThirdPersonCharacterAspect::ProjectVelocityOnHits(bm::CharacterAspect& character, float3& velocity, bool& characterIsGrounded,
                                                       CharacterGroundHit& groundHit,
                                                       std::span<const KinematicVelocityProjectionHit> hits,
                                                       const float3& originalVelocityDirection) {
    character.DefaultProjectVelocityOnHits(velocity, characterIsGrounded, groundHit, hits, originalVelocityDirection,
                                           CharacterComponent.StepAndSlopeHandling.ConstrainVelocityToGroundPlane);
}

}  // namespace game
