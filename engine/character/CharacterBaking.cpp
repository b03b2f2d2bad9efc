// Adds the character package's components to a baked or built character.
#include "engine/character/CharacterBaking.h"

#include "engine/character/CharacterBody.h"
#include "engine/character/CharacterInterpolation.h"
#include "engine/character/KinematicCharacterDeferredImpulse.h"
#include "engine/character/KinematicCharacterHit.h"
#include "engine/character/KinematicVelocityProjectionHit.h"
#include "engine/character/StatefulKinematicCharacterHit.h"
#include "engine/character/TrackedTransform.h"
#include "engine/content/ContentFields.h"

namespace bm {

namespace {

// A default CharacterBody has a zero GroundingUp, which points nowhere, so a new body starts with
// +Y as its up. The rest keeps its defaults: at rest, not grounded, no parent.
CharacterBody InitialBody() {
    CharacterBody body;
    body.GroundingUp = float3(0.0f, 1.0f, 0.0f);
    return body;
}

// Copies the two switches out of the properties, so changing the properties afterwards does not
// alter a component already built from them.
CharacterInterpolation InitialInterpolation(const CharacterProperties& p) {
    CharacterInterpolation i;
    i.InterpolatePosition = p.InterpolatePosition;
    i.InterpolateRotation = p.InterpolateRotation;
    return i;
}

}  // namespace

// A missing or null field returns the fallback whole; otherwise the record overrides it key by
// key. With a fallback of Mass 1 and GroundSnappingDistance 0.5, a record holding only Mass 80
// gives 80 and 0.5.
CharacterProperties ReadCharacterProperties(Baker& baker, std::string_view field, const CharacterProperties& fallback) {
    const nlohmann::json* raw = baker.Fields().Raw(field);
    if (raw == nullptr || raw->is_null()) return fallback;
    // The nested reader gets the field's path as its prefix, so its messages point inside this
    // record rather than at the top of the content.
    ContentLocation location = baker.Fields().Location();
    location.fieldPrefix = baker.Fields().FieldPath(field);
    ContentFields f(*raw, location, baker.Fields().Diagnostics());
    // Starts from the struct's own defaults, not from the fallback. A property added to the struct
    // must also be read below, or the caller's fallback for it is lost whenever a record is
    // present.
    CharacterProperties p;
    p.EvaluateGrounding = f.Bool("EvaluateGrounding", fallback.EvaluateGrounding);
    p.SnapToGround = f.Bool("SnapToGround", fallback.SnapToGround);
    p.GroundSnappingDistance = f.Float("GroundSnappingDistance", fallback.GroundSnappingDistance);
    p.MaxGroundedSlopeDegrees = f.Float("MaxGroundedSlopeDegrees", fallback.MaxGroundedSlopeDegrees);
    p.DetectMovementCollisions = f.Bool("DetectMovementCollisions", fallback.DetectMovementCollisions);
    p.DecollideFromOverlaps = f.Bool("DecollideFromOverlaps", fallback.DecollideFromOverlaps);
    p.CollisionSkinWidth = f.Float("CollisionSkinWidth", fallback.CollisionSkinWidth);
    p.MaxContinuousCollisionsIterations =
        f.Int("MaxContinuousCollisionsIterations", fallback.MaxContinuousCollisionsIterations);
    p.MaxOverlapDecollisionIterations =
        f.Int("MaxOverlapDecollisionIterations", fallback.MaxOverlapDecollisionIterations);
    p.DiscardMovementWhenExceedMaxIterations =
        f.Bool("DiscardMovementWhenExceedMaxIterations", fallback.DiscardMovementWhenExceedMaxIterations);
    p.KillVelocityWhenExceedMaxIterations = f.Bool("KillVelocityWhenExceedMaxIterations", fallback.KillVelocityWhenExceedMaxIterations);
    p.SimulateDynamicBody = f.Bool("SimulateDynamicBody", fallback.SimulateDynamicBody);
    p.Mass = f.Float("Mass", fallback.Mass);
    p.InterpolatePosition = f.Bool("InterpolatePosition", fallback.InterpolatePosition);
    p.InterpolateRotation = f.Bool("InterpolateRotation", fallback.InterpolateRotation);
    // Has to come after the last read, since a key read later would still count as unread here.
    f.WarnUnread();
    return p;
}

// Must add the same set as AddCharacterComponents, or baked and directly built characters would
// differ. The LocalTransform and PhysicsCollider that CharacterAspect also refers to are not added
// here.
void BakeCharacter(Baker& baker, Entity entity, const CharacterProperties& properties) {
    baker.AddComponent(entity, InitialBody());
    baker.AddComponent(entity, properties);
    baker.AddComponent(entity, TrackedTransform{});
    baker.AddComponent(entity, InitialInterpolation(properties));
    baker.AddBuffer<KinematicCharacterHit>(entity);
    baker.AddBuffer<KinematicVelocityProjectionHit>(entity);
    baker.AddBuffer<StatefulKinematicCharacterHit>(entity);
    baker.AddBuffer<KinematicCharacterDeferredImpulse>(entity);
}

void AddCharacterComponents(World& world, Entity entity, const CharacterProperties& properties) {
    world.AddComponent(entity, InitialBody());
    world.AddComponent(entity, properties);
    // Needs no pose from the caller: the fixed-step tracking systems fill it from the entity's
    // LocalTransform.
    world.AddComponent(entity, TrackedTransform{});
    world.AddComponent(entity, InitialInterpolation(properties));
    // CharacterAspect holds all four of these buffers, so each must exist even while it is empty.
    world.AddBuffer<KinematicCharacterHit>(entity);
    world.AddBuffer<KinematicVelocityProjectionHit>(entity);
    world.AddBuffer<StatefulKinematicCharacterHit>(entity);
    world.AddBuffer<KinematicCharacterDeferredImpulse>(entity);
}

}  // namespace bm
