// One character as the package's stages see it: its body, properties, collider, transform and
// hit buffers, with the stages of a fixed step and the default answers a game's processor gives
// them. Runs the same on servers and predicting clients.
//
// A fixed step calls, in this order: Initialize, ParentMovement, Grounding, (the game's velocity
// control), PreventGroundingFromFutureSlopeChange, GroundPushing, MovementAndDecollisions,
// MovingPlatformDetection, ParentMomentum, ProcessStatefulHits.
#pragma once

#include "engine/character/CharacterBody.h"
#include "engine/character/CharacterProperties.h"
#include "engine/character/CharacterRestCache.h"
#include "engine/character/KinematicCharacterDeferredImpulse.h"
#include "engine/character/KinematicCharacterHit.h"
#include "engine/character/KinematicVelocityProjectionHit.h"
#include "engine/character/StatefulKinematicCharacterHit.h"
#include "engine/character/StepAndSlopeParameters.h"
#include "engine/character/TrackedTransform.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/Transforms.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/physics/PhysicsComponents.h"

#include <span>
#include <vector>

namespace bm {

// What the stages ask the processor about a hit.
struct BasicHit {
    ::bm::Entity Entity;
    int32_t RigidBodyIndex = -1;
    float3 Position{};
    float3 Normal{};
    PhysicsMaterial Material{};
};

// Per update: the step's time and world. Read-only while the characters update, so one context
// serves every job thread at once.
struct CharacterUpdateContext {
    const CollisionWorld* Collision = nullptr;
    float DeltaTime = 0.0f;
    double ElapsedTime = 0.0;
    ComponentLookup<TrackedTransform> TrackedTransformLookup;
    // Kept by the system that updates the characters, prepared before each update; null for none.
    CharacterRestCache* RestCache = nullptr;

    void OnSystemCreate(World& world) { TrackedTransformLookup = GetComponentLookup<TrackedTransform>(world, true); }
    void OnSystemUpdate(World& world, const CollisionWorld& collision, float deltaTime, double elapsedTime) {
        TrackedTransformLookup = GetComponentLookup<TrackedTransform>(world, true);
        Collision = &collision;
        DeltaTime = deltaTime;
        ElapsedTime = elapsedTime;
    }
};

struct CharacterAspect;

// The game's decisions inside the stages. Every method has the package's default.
class ICharacterProcessor {
public:
    virtual ~ICharacterProcessor() = default;
    virtual void UpdateGroundingUp(CharacterAspect& character);
    virtual bool CanCollideWithHit(CharacterAspect& character, const BasicHit& hit);
    virtual bool IsGroundedOnHit(CharacterAspect& character, const BasicHit& hit);
    // May step up onto the hit or project the velocity on it; updates the remaining movement.
    virtual void OnMovementHit(CharacterAspect& character, KinematicCharacterHit& hit, float3& remainingMovementDirection,
                               float& remainingMovementLength, const float3& originalVelocityDirection, float hitDistance);
    virtual void ProjectVelocityOnHits(CharacterAspect& character, float3& velocity, bool& characterIsGrounded,
                                       CharacterGroundHit& groundHit, std::span<const KinematicVelocityProjectionHit> hits,
                                       const float3& originalVelocityDirection);

    // True when CanCollideWithHit and IsGroundedOnHit answer from the hit, the grounding up and the
    // character's properties alone (as the defaults do): then a character standing still among
    // bodies that did not change may take last step's probe answers.
    virtual bool AnswersFromHitsAlone() const { return false; }

    // The tuning the default answers use.
    StepAndSlopeParameters StepAndSlope{};
};

struct CharacterAspect {
    ::bm::Entity Entity;
    LocalTransform& Transform;
    CharacterBody& Body;
    const CharacterProperties& Properties;
    const PhysicsCollider& Collider;
    DynamicBuffer<KinematicCharacterHit> Hits;
    DynamicBuffer<KinematicVelocityProjectionHit> VelocityProjectionHits;
    DynamicBuffer<StatefulKinematicCharacterHit> StatefulHits;
    DynamicBuffer<KinematicCharacterDeferredImpulse> DeferredImpulses;
    CharacterUpdateContext* Context = nullptr;
    ::bm::Entity PreviousParentEntity;  // the parent at the start of this step
    int32_t GroundRigidBodyIndex = -1;  // of the ground hit, in this step's physics world
    // The bodies near the character in this step's world, gathered by its first query and kept for
    // the rest (cleared by Initialize); null for every query to walk the world's trees.
    BodyCandidates* Near = nullptr;

    // The aspect of one character entity, read from the world (every component it names must be
    // there); for callers that step characters one at a time rather than over a query.
    static CharacterAspect Of(World& world, ::bm::Entity entity);

    // Stages of a fixed step.
    void Initialize(CharacterUpdateContext& context, float deltaTime);
    void ParentMovement(bool wasGroundedBeforeUpdate);
    void Grounding(ICharacterProcessor& processor);
    void PreventGroundingFromFutureSlopeChange(ICharacterProcessor& processor, const StepAndSlopeParameters& stepAndSlope,
                                               float verticalOffset, float downDetectionDepth,
                                               float secondaryNoGroundingCheckDistance);
    void GroundPushing(const float3& gravity, float forceMultiplier);
    void MovementAndDecollisions(ICharacterProcessor& processor);
    void MovingPlatformDetection();
    void ParentMomentum();
    void ProcessStatefulHits();

    // Whether moving by `displacement` from here would meet a surface the character cannot stand on.
    bool MovementWouldHitNonGroundedObstruction(ICharacterProcessor& processor, const float3& displacement);

    // The package's defaults, for processors.
    void DefaultUpdateGroundingUp();
    bool DefaultIsGroundedOnHit(const BasicHit& hit, const StepAndSlopeParameters& stepAndSlope) const;
    void DefaultOnMovementHit(ICharacterProcessor& processor, KinematicCharacterHit& hit, float3& remainingMovementDirection,
                              float& remainingMovementLength, const float3& originalVelocityDirection, float hitDistance,
                              bool stepHandling, float maxStepHeight, float characterWidthForStepGroundingCheck);
    void DefaultProjectVelocityOnHits(float3& velocity, bool& characterIsGrounded, CharacterGroundHit& groundHit,
                                      std::span<const KinematicVelocityProjectionHit> hits,
                                      const float3& originalVelocityDirection, bool constrainToGroundPlane) const;

    // Casts of the character's collider from `position` along `direction` (unit) for `distance`:
    // the closest hit the processor lets the character collide with, other than itself.
    bool CastCharacter(ICharacterProcessor& processor, const float3& position, const float3& direction, float distance,
                       BasicHit& hit, float& hitDistance, bool onlyAgainstMovement);

private:
    bool TryStepUp(ICharacterProcessor& processor, const KinematicCharacterHit& hit, float3& remainingMovementDirection,
                   float& remainingMovementLength, float maxStepHeight);
    void Decollide(ICharacterProcessor& processor);
    bool GroundProbe(ICharacterProcessor& processor, const float3& position, float distance, BasicHit& groundHit,
                     float& groundDistance, float& closestBlockingDistance);
    float CapsuleRadius() const;
    void CapsulePoints(const float3& position, float3& bottom, float3& top) const;
};

}  // namespace bm
