// The stages of a character's fixed step: grounding with snapping, iterative collider casts with
// step-up and sliding along the planes met (creases and corners), depenetration from overlaps,
// platform parenting and stateful hits.
#include "engine/character/CharacterAspect.h"

#include "engine/character/CharacterUtilities.h"
#include "engine/ecs/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bm {

// The values are positional, so they must stay in step with the member order of CharacterAspect.
// The context starts out null and Initialize sets it; until then casts and probes report no hit.
CharacterAspect CharacterAspect::Of(World& world, ::bm::Entity entity) {
    return CharacterAspect{entity,
                           world.GetComponentRW<LocalTransform>(entity),
                           world.GetComponentRW<CharacterBody>(entity),
                           world.GetComponent<CharacterProperties>(entity),
                           world.GetComponent<PhysicsCollider>(entity),
                           world.GetBuffer<KinematicCharacterHit>(entity),
                           world.GetBuffer<KinematicVelocityProjectionHit>(entity),
                           world.GetBuffer<StatefulKinematicCharacterHit>(entity),
                           world.GetBuffer<KinematicCharacterDeferredImpulse>(entity),
                           nullptr,
                           ::bm::Entity::Null,
                           -1,
                           nullptr};
}

namespace {

using namespace CharacterUtilities;

// Slack for comparing dot products, so that rounding doesn't flip a decision at the limit, such as
// a slope exactly at the maximum angle or a velocity lying in a plane.
constexpr float kDotEpsilon = 1e-4f;
// Moves shorter than this count as no move. Besides saving casts, it keeps the divisions by a
// length or speed further down away from zero.
constexpr float kMinMoveLength = 1e-5f;

// The closest hit of a cast that the character may collide with: not itself, solid for the
// processor, and (for movement) facing the way it moves.
class CharacterCastCollector final : public IColliderCastCollector {
public:
    CharacterCastCollector(CharacterAspect& character, ICharacterProcessor& processor, const float3& direction,
                           bool onlyAgainstMovement)
        : character_(character), processor_(processor), direction_(direction), onlyAgainstMovement_(onlyAgainstMovement) {}

    // Returning false turns a hit down and lets the cast go on to farther ones; the first accepted
    // hit ends it. No fraction is compared here, so the result is the closest hit only because of
    // the sorted order. A surface exactly parallel to the move (dot product 0) is turned down too,
    // which lets a character slide along a wall it touches.
    bool AddHit(const ColliderCastHit& hit) override {
        if (hit.Entity == character_.Entity) return false;
        if (onlyAgainstMovement_ && glm::dot(hit.SurfaceNormal, direction_) >= 0.0f) return false;
        const BasicHit basic{hit.Entity, hit.RigidBodyIndex, hit.Position, hit.SurfaceNormal, hit.Material};
        if (!processor_.CanCollideWithHit(character_, basic)) return false;
        Hit = basic;
        Fraction = hit.Fraction;
        Found = true;
        return true;
    }
    bool EarlyOutOnFirstHit() const override { return true; }  // hits arrive sorted by fraction

    // Hit and Fraction mean nothing until this is true, so it has to be tested first.
    bool Found = false;
    BasicHit Hit;
    float Fraction = 1.0f;

private:
    CharacterAspect& character_;
    ICharacterProcessor& processor_;
    float3 direction_;
    bool onlyAgainstMovement_;
};

// A downward probe: the closest hit the character can stand on, and the closest it can collide
// with at all (snapping never goes past that one).
class GroundCollector final : public IColliderCastCollector {
public:
    GroundCollector(CharacterAspect& character, ICharacterProcessor& processor) : character_(character), processor_(processor) {}

    bool AddHit(const ColliderCastHit& hit) override {
        if (hit.Entity == character_.Entity) return false;
        const BasicHit basic{hit.Entity, hit.RigidBodyIndex, hit.Position, hit.SurfaceNormal, hit.Material};
        if (!processor_.CanCollideWithHit(character_, basic)) return false;
        // Recorded once, before the slope test, because a surface too steep to stand on still
        // stops a downward snap. With a probe of 0.4, a steep edge at fraction 0.25 and floor at
        // 0.5, blocking is 0.1 and ground is 0.2.
        if (!FoundBlocking) {
            FoundBlocking = true;
            BlockingFraction = hit.Fraction;
        }
        // Declining a steep hit keeps the cast going, so walkable ground farther down can still be
        // found.
        if (!processor_.IsGroundedOnHit(character_, basic)) return false;
        Ground = basic;
        GroundFraction = hit.Fraction;
        FoundGround = true;
        return true;
    }
    bool EarlyOutOnFirstHit() const override { return true; }

    bool FoundBlocking = false;
    float BlockingFraction = 1.0f;
    bool FoundGround = false;
    BasicHit Ground;
    float GroundFraction = 1.0f;

private:
    CharacterAspect& character_;
    ICharacterProcessor& processor_;
};

// glm's constructor takes w first, so this is the rotation that turns nothing.
glm::quat Identity() { return glm::quat(1.0f, 0.0f, 0.0f, 0.0f); }

// Velocity of a point carried by a platform that moved from `previous` to `current` in `dt`.
float3 PointVelocityOnPlatform(const TrackedTransform& platform, const float3& point, float dt) {
    if (dt <= 0.0f) return float3(0.0f);
    const RigidTransform& a = platform.PreviousFixedRateTransform;
    const RigidTransform& b = platform.CurrentFixedRateTransform;
    // The point is expressed in the platform's old pose and put back with its new one, so turning
    // counts as well as shifting. A platform at the origin that turns 90 degrees about +y in 0.5 s
    // takes (1,0,0) to (0,0,-1), which gives a velocity of (-2,0,-2): the straight chord, not the
    // arc.
    const float3 local = glm::inverse(a.rot) * (point - a.pos);
    const float3 moved = b.pos + b.rot * local;
    return (moved - point) / dt;
}

}  // namespace

// ---- processor defaults ----

void ICharacterProcessor::UpdateGroundingUp(CharacterAspect& character) { character.DefaultUpdateGroundingUp(); }

// This filter is consulted by the casts, the ground probe, the look-ahead ray and the overlap
// check, so an override changes what the character stands on as well as what stops it.
bool ICharacterProcessor::CanCollideWithHit(CharacterAspect&, const BasicHit& hit) { return hit.Material.IsSolid(); }

// The default takes its slope limit from the character's Properties; the step and slope parameters
// passed along don't affect it.
bool ICharacterProcessor::IsGroundedOnHit(CharacterAspect& character, const BasicHit& hit) {
    return character.DefaultIsGroundedOnHit(hit, StepAndSlope);
}

// Passes itself on, so the casts made for a step-up and the velocity projection come back through
// this processor's own overrides.
void ICharacterProcessor::OnMovementHit(CharacterAspect& character, KinematicCharacterHit& hit, float3& remainingMovementDirection,
                                        float& remainingMovementLength, const float3& originalVelocityDirection, float hitDistance) {
    character.DefaultOnMovementHit(*this, hit, remainingMovementDirection, remainingMovementLength, originalVelocityDirection,
                                   hitDistance, StepAndSlope.HandleSteps, StepAndSlope.MaxStepHeight,
                                   StepAndSlope.StepGroundingCheckWidth);
}

void ICharacterProcessor::ProjectVelocityOnHits(CharacterAspect& character, float3& velocity, bool& characterIsGrounded,
                                                CharacterGroundHit& groundHit, std::span<const KinematicVelocityProjectionHit> hits,
                                                const float3& originalVelocityDirection) {
    character.DefaultProjectVelocityOnHits(velocity, characterIsGrounded, groundHit, hits, originalVelocityDirection,
                                           StepAndSlope.ConstrainVelocityToGroundPlane);
}

// ---- geometry ----

float CharacterAspect::CapsuleRadius() const {
    const ::bm::Collider* shape = Collider.Value;
    if (!shape) return 0.0f;
    if (shape->Type() == ColliderType::Capsule) return shape->Capsule().Radius;
    if (shape->Type() == ColliderType::Sphere) return shape->Sphere().Radius;
    // Other shapes get the radius of an upright capsule that fits within their bounds: a box
    // measuring 1.0 by 2.0 by 0.6 gives min(0.5, 0.3) = 0.3. A larger radius would report overlaps
    // beyond the narrow sides.
    const float3 extent = (shape->BoundsMax() - shape->BoundsMin()) * 0.5f;
    return std::min(extent.x, extent.z);
}

// Finds the ends of the segment at the capsule's core, for a given position but with the current
// rotation. A sphere, or a missing shape, collapses both ends into one point.
void CharacterAspect::CapsulePoints(const float3& position, float3& bottom, float3& top) const {
    const ::bm::Collider* shape = Collider.Value;
    float3 a(0.0f), b(0.0f);
    if (shape && shape->Type() == ColliderType::Capsule) {
        a = shape->Capsule().Vertex0;
        b = shape->Capsule().Vertex1;
    } else if (shape && shape->Type() == ColliderType::Sphere) {
        a = b = shape->Sphere().Center;
    } else if (shape) {
        const float r = CapsuleRadius();
        const float3 mid = (shape->BoundsMin() + shape->BoundsMax()) * 0.5f;
        a = float3(mid.x, shape->BoundsMin().y + r, mid.z);
        // The lower bound keeps the top from falling below the bottom on flat shapes. With bounds
        // from 0 to 0.4 and a radius of 0.3, the bottom is at 0.3 and the top would be at 0.1, so
        // both end up at 0.3.
        b = float3(mid.x, std::max(a.y, shape->BoundsMax().y - r), mid.z);
    }
    bottom = position + Transform.Rotation * a;
    top = position + Transform.Rotation * b;
}

// Sweeps the character's own collider at its current rotation. On false, hit and hitDistance are
// left untouched; that covers both a clear path and a cast that could not be made, and callers
// treat the two alike.
bool CharacterAspect::CastCharacter(ICharacterProcessor& processor, const float3& position, const float3& direction,
                                    float distance, BasicHit& hit, float& hitDistance, bool onlyAgainstMovement) {
    if (!Collider.IsValid() || !Context || !Context->Collision || distance <= 0.0f) return false;
    CharacterCastCollector collector(*this, processor, direction, onlyAgainstMovement);
    ColliderCastInput input;
    input.Shape = Collider.Value;
    input.Start = position;
    input.End = position + direction * distance;
    input.Orientation = Transform.Rotation;
    input.Interaction = QueryInteraction::IgnoreTriggers;
    input.IgnoredEntity = Entity;
    Near ? Context->Collision->CastCollider(input, collector, *Near) : Context->Collision->CastCollider(input, collector);
    if (!collector.Found) return false;
    hit = collector.Hit;
    // The fraction refers to the whole cast, including any skin the caller added. For a move of
    // 1.0 with a skin of 0.01, a fraction of 0.5 means 0.505, and the caller then takes the skin
    // off to stop at 0.495.
    hitDistance = collector.Fraction * distance;
    return true;
}

namespace {

// Compares bytes rather than values: 0.0 and -0.0 differ, and a tiny drift counts as a change. In
// the probe's cache a false mismatch merely costs a fresh cast. It suits types without padding,
// like the floats, vectors and quaternions used here.
template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A box around every place the ground probe and the overlap check of a character at `position`
// can reach: its collider's bounds there and `distance` along -up, with room to spare.
void ProbeReach(const ::bm::Collider& shape, const float3& position, const glm::quat& rotation, const float3& up, float distance,
                float3& lo, float3& hi) {
    constexpr float kSlack = 0.1f;
    const float3 localCenter = (shape.BoundsMin() + shape.BoundsMax()) * 0.5f;
    const float3 localHalf = (shape.BoundsMax() - shape.BoundsMin()) * 0.5f;
    const glm::mat3 basis = glm::mat3_cast(rotation);
    float3 half(0.0f);
    // Sums the absolute box axes, scaled by their half sizes, to get the upright box around the
    // rotated one. Half sizes (0.3, 0.9, 0.3) turned 90 degrees about z become (0.9, 0.3, 0.3).
    for (int axis = 0; axis < 3; ++axis) half += glm::abs(basis[axis]) * localHalf[axis];
    const float3 center = position + rotation * localCenter;
    const float3 end = center - up * distance;
    // Spans both ends of the sweep with min and max, because up may point along any axis and
    // either end can be the lower one.
    lo = glm::min(center, end) - half - float3(kSlack);
    hi = glm::max(center, end) + half + float3(kSlack);
}

}  // namespace

// Looks for ground below, from the character's cache entry if it still holds and by a cast
// otherwise. A character at rest records its question in the first update, gathers the nearby
// bodies and casts in the second, and from the third on gets the stored answer while those bodies
// stay the same. groundHit and groundDistance are written only on true; closestBlockingDistance is
// also written when no ground is found, but not when the probe can't run.
bool CharacterAspect::GroundProbe(ICharacterProcessor& processor, const float3& position, float distance, BasicHit& groundHit,
                                  float& groundDistance, float& closestBlockingDistance) {
    if (!Collider.IsValid() || !Context || !Context->Collision || distance <= 0.0f) return false;
    // A character that asks the probe's question again, among the very same bodies, gets the
    // answer it got: the bodies near are gathered only once the question repeats.
    CharacterRestCache* const cache = processor.AnswersFromHitsAlone() ? Context->RestCache : nullptr;
    CharacterRestCache::Entry* const rest = cache ? cache->Of(Entity) : nullptr;
    if (rest) {
        // The key must hold whatever the answer depends on besides the bodies themselves,
        // including the slope limit, which decides what counts as ground. An input left out would
        // let a stale answer through.
        const bool sameQuestion = rest->Entity == Entity && rest->Collider == Collider.Value && SameBits(rest->Position, position) &&
                                  SameBits(rest->Rotation, Transform.Rotation) && SameBits(rest->Up, Body.GroundingUp) &&
                                  SameBits(rest->Distance, distance) &&
                                  SameBits(rest->MaxSlopeDegrees, Properties.MaxGroundedSlopeDegrees);
        if (!sameQuestion) {
            rest->Entity = Entity;
            rest->Collider = Collider.Value;
            rest->Position = position;
            rest->Rotation = Transform.Rotation;
            rest->Up = Body.GroundingUp;
            rest->Distance = distance;
            rest->MaxSlopeDegrees = Properties.MaxGroundedSlopeDegrees;
            // Answers stored for the old question must go along with it. With Gathered false, the
            // next identical question can't match bodies collected for another place.
            rest->Gathered = rest->Probed = rest->Clear = false;
        } else {
            // One list per thread keeps its capacity between calls. It still holds the previous
            // character's pointers, hence the clear.
            thread_local std::vector<const RigidBody*> near;
            near.clear();
            float3 lo, hi;
            ProbeReach(*Collider.Value, position, Transform.Rotation, Body.GroundingUp, distance, lo, hi);
            Near ? Context->Collision->BodiesInBox(lo, hi, near, *Near) : Context->Collision->BodiesInBox(lo, hi, near);
            // Equal sizes are checked first, so the loop can index both lists. The comparison goes
            // by position: the same bodies in another order count as a change and lead to a new
            // cast.
            bool sameBodies = rest->Gathered && rest->Bodies.size() == near.size();
            for (size_t i = 0; sameBodies && i < near.size(); ++i) sameBodies = rest->Bodies[i] == CharacterRestCache::Body::Of(*near[i]);
            if (!sameBodies) {
                rest->Bodies.clear();
                for (const RigidBody* body : near) rest->Bodies.push_back(CharacterRestCache::Body::Of(*body));
                rest->Gathered = true;
                // Both the probe's answer and the overlap check's all-clear were found among the
                // old bodies, so neither may outlive them.
                rest->Probed = rest->Clear = false;
            }
            // Marks the entry as describing this update. Storing the answer below, and the
            // shortcut in Decollide, both depend on this stamp.
            rest->GatheredIn = cache->Update;
            if (sameBodies) {
                // Set only when the bodies match the stored ones; this is what allows Decollide to
                // reuse a Clear found in an earlier update.
                rest->SameIn = cache->Update;
                if (rest->Probed) {
                    // Handed out before the test for ground, so a cached miss fills in the same
                    // output as a miss by casting.
                    closestBlockingDistance = rest->Blocking;
                    if (!rest->Found) return false;
                    groundHit = BasicHit{rest->GroundEntity, rest->GroundBody, rest->GroundPosition, rest->GroundNormal, rest->GroundMaterial};
                    groundDistance = rest->GroundDistance;
                    return true;
                }
            }
        }
    }
    GroundCollector collector(*this, processor);
    ColliderCastInput input;
    input.Shape = Collider.Value;
    input.Start = position;
    input.End = position - Body.GroundingUp * distance;
    input.Orientation = Transform.Rotation;
    input.Interaction = QueryInteraction::IgnoreTriggers;
    input.IgnoredEntity = Entity;
    Near ? Context->Collision->CastCollider(input, collector, *Near) : Context->Collision->CastCollider(input, collector);
    // With nothing in the way the whole probe length is free. Otherwise the fraction is scaled:
    // 0.25 of a 0.4 probe gives 0.1.
    closestBlockingDistance = collector.FoundBlocking ? collector.BlockingFraction * distance : distance;
    if (collector.FoundGround) {
        groundHit = collector.Ground;
        groundDistance = collector.GroundFraction * distance;
    }
    // An answer is kept only if the bodies behind it were gathered in this update; without them a
    // later probe could not tell whether it still holds.
    if (rest && rest->GatheredIn == cache->Update) {
        rest->Probed = true;
        rest->Found = collector.FoundGround;
        rest->Blocking = closestBlockingDistance;
        if (collector.FoundGround) {
            rest->GroundEntity = groundHit.Entity;
            rest->GroundBody = groundHit.RigidBodyIndex;
            rest->GroundPosition = groundHit.Position;
            rest->GroundNormal = groundHit.Normal;
            rest->GroundMaterial = groundHit.Material;
            rest->GroundDistance = groundDistance;
        }
    }
    return collector.FoundGround;
}

// ---- stages ----

void CharacterAspect::Initialize(CharacterUpdateContext& context, float deltaTime) {
    Context = &context;
    // Near is optional, and anything it holds from the previous update must not feed this one's
    // queries.
    if (Near) Near->Clear();
    // The lists of one step start empty. StatefulHits is left alone on purpose, since
    // ProcessStatefulHits compares it with the new hits to tell entering from staying.
    Hits.Clear();
    VelocityProjectionHits.Clear();
    DeferredImpulses.Clear();
    Body.LastPhysicsStepLength = deltaTime;
    // Has to be saved before Grounding overwrites IsGrounded, because snapping depends on how the
    // last update ended.
    Body.WasGroundedBeforeUpdate = Body.IsGrounded;
    Body.RotationFromParent = Identity();
    // Remembered so that ParentMomentum can tell, after MovingPlatformDetection, whether the
    // character changed platforms.
    PreviousParentEntity = Body.ParentEntity;
    // A unit vector has a squared length of 1, so a value below 0.5 means the up direction was
    // never set; the character's own up takes its place.
    if (glm::dot(Body.GroundingUp, Body.GroundingUp) < 0.5f) Body.GroundingUp = Transform.Rotation * math::up();
}

void CharacterAspect::ParentMovement(bool wasGroundedBeforeUpdate) {
    (void)wasGroundedBeforeUpdate;  // a parent carries the character whether or not it stood last step
    if (Body.ParentEntity == ::bm::Entity::Null || !Context) return;
    const TrackedTransform* parent = Context->TrackedTransformLookup.TryGet(Body.ParentEntity);
    if (!parent) {
        // The parent is no longer tracked, so there is no motion to follow and the link is
        // dropped.
        Body.ParentEntity = ::bm::Entity::Null;
        return;
    }
    const RigidTransform& a = parent->PreviousFixedRateTransform;
    const RigidTransform& b = parent->CurrentFixedRateTransform;
    const float3 local = glm::inverse(a.rot) * (Transform.Position - a.pos);
    const float3 target = b.pos + b.rot * local;
    // The turn the platform made between the two poses. Normalizing here and on the next line
    // stops rounding errors from building up in a rotation that is multiplied again each step.
    Body.RotationFromParent = glm::normalize(b.rot * glm::inverse(a.rot));
    Transform.Rotation = glm::normalize(Body.RotationFromParent * Transform.Rotation);
    // Carried like a cast, so a platform never pushes the character into a wall.
    const float3 delta = target - Transform.Position;
    const float length = glm::length(delta);
    // The rotation has already been applied at this point, so a character at the centre of a
    // turntable still turns although it doesn't move.
    if (length <= kMinMoveLength) return;
    // A default processor decides what stops the carried character: solid hits do, whatever the
    // character's own processor would say.
    ICharacterProcessor plain;
    BasicHit hit;
    float hitDistance = 0.0f;
    const float3 direction = delta / length;
    float moved = length;
    if (CastCharacter(plain, Transform.Position, direction, length + Properties.CollisionSkinWidth, hit, hitDistance, true)) {
        // Stops a skin short of the obstacle: for a carry of 0.5 with a skin of 0.01, a hit at 0.3
        // allows 0.29. The lower bound prevents a step backwards when the character is already
        // within the skin.
        moved = std::clamp(hitDistance - Properties.CollisionSkinWidth, 0.0f, length);
    }
    Transform.Position += direction * moved;
}

void CharacterAspect::DefaultUpdateGroundingUp() { Body.GroundingUp = Transform.Rotation * math::up(); }

bool CharacterAspect::DefaultIsGroundedOnHit(const BasicHit& hit, const StepAndSlopeParameters&) const {
    // Compares cosines, where a larger value means a flatter surface. A limit of 60 degrees gives
    // 0.5, so normals with a dot product above 0.4999 are walkable. Both vectors must have unit
    // length.
    const float maxSlopeDot = std::cos(glm::radians(Properties.MaxGroundedSlopeDegrees));
    return glm::dot(hit.Normal, Body.GroundingUp) > maxSlopeDot - kDotEpsilon;
}

void CharacterAspect::Grounding(ICharacterProcessor& processor) {
    // Done before the early return, so later stages get a current up direction even when grounding
    // is not evaluated.
    processor.UpdateGroundingUp(*this);
    if (!Properties.EvaluateGrounding) return;
    const float skin = Properties.CollisionSkinWidth;
    // Only a character that ended the last update on the ground is snapped; otherwise a falling
    // one would be pulled down as soon as ground came within snapping distance.
    const bool snapping = Properties.SnapToGround && Body.WasGroundedBeforeUpdate;
    // The probe reaches at least three skins, because a resting character hovers about one skin
    // above the ground and a shorter probe could miss it. With a skin of 0.01 and a snapping
    // distance of 0.5 it reaches 0.5 when snapping and 0.03 when not.
    const float probe = snapping ? std::max(Properties.GroundSnappingDistance, skin * 3.0f) : skin * 3.0f;
    BasicHit ground;
    float groundDistance = 0.0f;
    float blocking = 0.0f;
    if (!GroundProbe(processor, Transform.Position, probe, ground, groundDistance, blocking)) {
        Body.IsGrounded = false;
        // Cleared with the flag, so no later stage reads a ground the character has left.
        Body.GroundHit = CharacterGroundHit{};
        return;
    }
    Body.IsGrounded = true;
    Body.GroundHit = CharacterGroundHit{ground.Entity, ground.Position, ground.Normal};
    GroundRigidBodyIndex = ground.RigidBodyIndex;
    // Snap down onto the ground, stopping a skin short of anything in the way.
    const float snap = std::min(groundDistance, blocking) - skin;
    // With ground at 0.2, a blocker at 0.15 and a skin of 0.01, the character drops 0.14. A
    // negative result means it is already closer than a skin; it is not lifted here.
    if (snap > 0.0f) Transform.Position -= Body.GroundingUp * snap;
}

void CharacterAspect::PreventGroundingFromFutureSlopeChange(ICharacterProcessor& processor,
                                                            const StepAndSlopeParameters& stepAndSlope, float verticalOffset,
                                                            float downDetectionDepth, float secondaryNoGroundingCheckDistance) {
    if (!Body.IsGrounded || (!stepAndSlope.PreventGroundingOnSlopeChange && !stepAndSlope.LimitDownwardSlopeChange)) return;
    if (!Context || !Context->Collision) return;
    const float3 up = Body.GroundingUp;
    const float3 planar = ProjectOnPlane(Body.RelativeVelocity, up);
    const float speed = glm::length(planar);
    // Without movement along the ground there is no direction to look in, and the division below
    // needs a speed above zero.
    if (speed <= kMinMoveLength) return;
    const float3 direction = planar / speed;
    // Where the character will stand after this step and a little further: the ground there.
    const float ahead = CapsuleRadius() + speed * Context->DeltaTime + secondaryNoGroundingCheckDistance;
    const float3 from = Transform.Position + direction * ahead + up * verticalOffset;
    // The ray starts verticalOffset above the character's position, so that height is added back;
    // the step height keeps a drop the character could step down from counting as an edge.
    const float depth = verticalOffset + downDetectionDepth + std::max(stepAndSlope.MaxStepHeight, 0.0f);
    RaycastInput ray{from, from - up * depth, CollisionFilter::Default(), QueryInteraction::IgnoreTriggers};
    RaycastHit hit;
    bool found = Near ? Context->Collision->CastRay(ray, hit, *Near) : Context->Collision->CastRay(ray, hit);
    if (found && (hit.Entity == Entity || !processor.CanCollideWithHit(*this, {hit.Entity, hit.RigidBodyIndex, hit.Position,
                                                                               hit.SurfaceNormal, hit.Material}))) {
        found = false;
    }
    if (!found) {
        if (stepAndSlope.PreventGroundingOnSlopeChange) Body.IsGrounded = false;
        return;
    }
    if (stepAndSlope.LimitDownwardSlopeChange) {
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN; the clamp prevents that.
        const float change = glm::degrees(std::acos(std::clamp(glm::dot(hit.SurfaceNormal, Body.GroundHit.Normal), -1.0f, 1.0f)));
        // Ground falls away if its normal leans further forward than the present one. Going from
        // flat ground to a 30 degree descent, the dot products with the direction are 0 and 0.5,
        // so it counts as downward with a change of 30 degrees.
        const bool downward = glm::dot(hit.SurfaceNormal, direction) > glm::dot(Body.GroundHit.Normal, direction);
        if (downward && change > stepAndSlope.MaxDownwardSlopeChangeDegrees) Body.IsGrounded = false;
    }
}

// Queues the character's weight as an impulse on the body below. It needs Grounding to have run
// first, which supplies both the ground hit and the body index.
void CharacterAspect::GroundPushing(const float3& gravity, float forceMultiplier) {
    if (!Body.IsGrounded || !Properties.SimulateDynamicBody || !Context || !Context->Collision) return;
    const ::bm::Entity ground = Body.GroundHit.Entity;
    if (ground == ::bm::Entity::Null) return;
    // Only bodies that move can be pushed; the scenery takes the weight.
    const RigidBody* body = Context->Collision->GetBody(GroundRigidBodyIndex);
    // The index comes from Grounding, while step-ups and velocity projection can replace GroundHit
    // without touching it. Comparing entities prevents pushing a body other than the one stood on.
    if (body && body->Entity == ground && !body->IsStatic) {
        // Force times time: a mass of 80 under a gravity of -10 for 0.02 s gives an impulse of -16
        // with a multiplier of 1.
        DeferredImpulses.Add({ground, gravity * Properties.Mass * forceMultiplier * Context->DeltaTime, Body.GroundHit.Position});
    }
}

// Tries a move without making it and judges the first surface met: true if that surface isn't
// walkable. A clear path, or a displacement too short to matter, gives false.
bool CharacterAspect::MovementWouldHitNonGroundedObstruction(ICharacterProcessor& processor, const float3& displacement) {
    const float length = glm::length(displacement);
    if (length <= kMinMoveLength) return false;
    BasicHit hit;
    float hitDistance = 0.0f;
    if (!CastCharacter(processor, Transform.Position, displacement / length, length + Properties.CollisionSkinWidth, hit,
                       hitDistance, true)) {
        return false;
    }
    return !processor.IsGroundedOnHit(*this, hit);
}

void CharacterAspect::MovementAndDecollisions(ICharacterProcessor& processor) {
    const float dt = Context ? Context->DeltaTime : 0.0f;
    float3 velocity = Body.RelativeVelocity;
    const float3 originalVelocityDirection = NormalizeSafe(velocity);
    VelocityProjectionHits.Clear();
    if (Body.IsGrounded) {
        // The ground goes in as the first plane, so when a later hit redirects the velocity, it
        // can't be turned down into the floor.
        VelocityProjectionHits.Add({Body.GroundHit.Entity, Body.GroundHit.Position, Body.GroundHit.Normal, true});
    }
    float3 direction = originalVelocityDirection;
    float remaining = glm::length(velocity) * dt;
    const float skin = Properties.CollisionSkinWidth;
    int iteration = 0;
    if (Properties.DetectMovementCollisions) {
        // Each pass makes one cast, moves up to the surface and lets the processor redirect what
        // is left. The limit bounds the cost in tight corners, where the direction could keep
        // changing.
        for (; iteration < Properties.MaxContinuousCollisionsIterations && remaining > kMinMoveLength; ++iteration) {
            BasicHit basic;
            float hitDistance = 0.0f;
            // The cast looks a skin further than the move, so a wall just past the end still stops
            // the character a skin away from it.
            if (!CastCharacter(processor, Transform.Position, direction, remaining + skin, basic, hitDistance, true)) {
                Transform.Position += direction * remaining;
                remaining = 0.0f;
                break;
            }
            // A hit at 0.004 with a skin of 0.01 would give a move of -0.006; it becomes 0, so the
            // character waits in place rather than backing off.
            const float moved = std::clamp(hitDistance - skin, 0.0f, remaining);
            Transform.Position += direction * moved;
            remaining -= moved;

            KinematicCharacterHit hit;
            hit.Entity = basic.Entity;
            hit.RigidBodyIndex = basic.RigidBodyIndex;
            hit.Position = basic.Position;
            hit.Normal = basic.Normal;
            hit.IsGroundedOnHit = processor.IsGroundedOnHit(*this, basic);
            hit.WasCharacterGroundedOnHitEnter = Body.IsGrounded;
            hit.CharacterVelocityBeforeHit = Body.RelativeVelocity;
            // Direction and remaining length are passed by reference: the handler rewrites them
            // for the next pass, and setting the length to zero ends the move. Velocity is
            // recorded before and after this call so the stored hit shows what the collision
            // changed.
            processor.OnMovementHit(*this, hit, direction, remaining, originalVelocityDirection, hitDistance);
            hit.CharacterVelocityAfterHit = Body.RelativeVelocity;
            Hits.Add(hit);
        }
    } else {
        Transform.Position += direction * remaining;
        remaining = 0.0f;
    }
    // Reached with distance left only if the passes ran out. The two settings are independent: the
    // rest of the move may be made without a cast, and the velocity may be dropped either way.
    if (remaining > kMinMoveLength && iteration >= Properties.MaxContinuousCollisionsIterations) {
        if (!Properties.DiscardMovementWhenExceedMaxIterations) Transform.Position += direction * remaining;
        if (Properties.KillVelocityWhenExceedMaxIterations) Body.RelativeVelocity = float3(0.0f);
    }
    // Comes last, so it also resolves overlaps left by movement that was made without a cast.
    if (Properties.DecollideFromOverlaps) Decollide(processor);
}

void CharacterAspect::DefaultOnMovementHit(ICharacterProcessor& processor, KinematicCharacterHit& hit,
                                           float3& remainingMovementDirection, float& remainingMovementLength,
                                           const float3& originalVelocityDirection, float hitDistance, bool stepHandling,
                                           float maxStepHeight, float characterWidthForStepGroundingCheck) {
    (void)hitDistance;
    (void)characterWidthForStepGroundingCheck;
    // A step-up is tried only from the ground and against a surface too steep to walk on. If it
    // fails, TryStepUp has changed nothing and the hit is handled as a wall; if it succeeds, the
    // obstacle is not added to the planes, as it no longer blocks.
    if (stepHandling && maxStepHeight > 0.0f && !hit.IsGroundedOnHit && Body.IsGrounded &&
        TryStepUp(processor, hit, remainingMovementDirection, remainingMovementLength, maxStepHeight)) {
        return;
    }
    const float speedBefore = glm::length(Body.RelativeVelocity);
    // Added before projecting, because the projection takes the last entry as the surface just
    // hit.
    VelocityProjectionHits.Add({hit.Entity, hit.Position, hit.Normal, hit.IsGroundedOnHit});
    // Worked on as copies, so the processor can still read the old grounding from Body while it
    // decides on the new one.
    bool grounded = Body.IsGrounded;
    CharacterGroundHit groundHit = Body.GroundHit;
    processor.ProjectVelocityOnHits(*this, Body.RelativeVelocity, grounded, groundHit, VelocityProjectionHits.AsSpan(),
                                    originalVelocityDirection);
    Body.IsGrounded = grounded;
    Body.GroundHit = groundHit;
    const float speedAfter = glm::length(Body.RelativeVelocity);
    // The rest of the step goes the way the velocity now points, shortened as it was.
    remainingMovementDirection = NormalizeSafe(Body.RelativeVelocity);
    // What was lost in speed is lost in distance too: with 0.4 left and the speed falling from 5
    // to 3, 0.24 remains. A speed of zero would divide by zero, so it ends the move.
    remainingMovementLength = speedBefore > 0.0f ? remainingMovementLength * (speedAfter / speedBefore) : 0.0f;
}

// Probes up, then forward, then down, and moves the character only if the landing holds; each
// failure returns before any state changes. With a maximum step of 0.3 and a skin of 0.01 it rises
// 0.31. Hovering a skin above the floor before a step 0.2 high, it finds the top 0.12 below, comes
// down 0.11 and has climbed 0.2.
bool CharacterAspect::TryStepUp(ICharacterProcessor& processor, const KinematicCharacterHit& hit,
                                float3& remainingMovementDirection, float& remainingMovementLength, float maxStepHeight) {
    const float3 up = Body.GroundingUp;
    const float skin = Properties.CollisionSkinWidth;
    // The step must be within reach of the feet.
    const float hitHeight = glm::dot(hit.Position - Transform.Position, up);
    if (hitHeight > maxStepHeight + skin) return false;
    const float3 forward = NormalizeSafe(ProjectOnPlane(remainingMovementDirection, up));
    // A move straight up or down has no forward part, so there is no edge to get over.
    if (glm::dot(forward, forward) <= 0.0f) return false;

    BasicHit blocker;
    float blockedAt = 0.0f;
    float rise = maxStepHeight + skin;
    // A low ceiling shortens the rise rather than ruling out the step: blocked at 0.2 with a skin
    // of 0.01, it still rises 0.19, which may be enough for a lower step.
    if (CastCharacter(processor, Transform.Position, up, rise, blocker, blockedAt, true)) rise = blockedAt - skin;
    if (rise <= skin) return false;
    const float3 raised = Transform.Position + up * rise;

    // Over the edge: at least far enough to stand on it, at most the rest of the step.
    const float reach = std::max(remainingMovementLength, CapsuleRadius() * 0.5f);
    float across = reach;
    if (CastCharacter(processor, raised, forward, reach + skin, blocker, blockedAt, true)) across = blockedAt - skin;
    if (across <= skin) return false;
    const float3 over = raised + forward * across;

    BasicHit top;
    float down = 0.0f;
    // Reaches a skin below the starting height, so a landing lower than the start isn't mistaken
    // for a step. The direction filter is off here, so the first solid hit counts whichever way it
    // faces.
    if (!CastCharacter(processor, over, -up, rise + skin, top, down, false)) return false;
    if (!processor.IsGroundedOnHit(*this, top)) return false;
    const float3 landed = over - up * std::max(down - skin, 0.0f);
    const float climbed = glm::dot(landed - Transform.Position, up);
    // Landing no higher than the start means there was no step to climb, and the hit should be
    // treated as a wall.
    if (climbed <= 0.0f || climbed > maxStepHeight + skin) return false;

    Transform.Position = landed;
    Body.IsGrounded = true;
    Body.GroundHit = CharacterGroundHit{top.Entity, top.Position, top.Normal};
    // The forward probe covers at least half a radius, which can be more than the move had left:
    // 0.15 across with 0.05 remaining leaves 0, not -0.1.
    remainingMovementLength = std::max(remainingMovementLength - across, 0.0f);
    remainingMovementDirection = forward;
    // Walking on: the velocity keeps its speed along the new ground.
    Body.RelativeVelocity = ProjectOnPlane(Body.RelativeVelocity, up);
    return true;
}

void CharacterAspect::DefaultProjectVelocityOnHits(float3& velocity, bool& characterIsGrounded, CharacterGroundHit& groundHit,
                                                   std::span<const KinematicVelocityProjectionHit> hits,
                                                   const float3& originalVelocityDirection, bool constrainToGroundPlane) const {
    (void)originalVelocityDirection;
    // Without velocity there is nothing to project, and the grounding is left as it was.
    if (hits.empty() || glm::dot(velocity, velocity) <= 0.0f) return;
    const KinematicVelocityProjectionHit& latest = hits.back();
    const float3 up = Body.GroundingUp;
    float3 v = velocity;
    if (latest.IsGroundedOnHit) {
        // Onto walkable ground: walking keeps its speed along the slope, landing loses the part
        // that went into it.
        v = characterIsGrounded ? ReorientOnSlope(v, up, latest.Normal) : ProjectOnPlane(v, latest.Normal);
        characterIsGrounded = true;
        // Updated together with the flag, so the ground plane constraint at the end uses the
        // surface just landed on.
        groundHit = CharacterGroundHit{latest.Entity, latest.Position, latest.Normal};
    } else if (glm::dot(v, latest.Normal) < 0.0f) {
        if (characterIsGrounded) {
            // A wall or too steep a slope while on the ground: slide along the crease it makes
            // with the ground, never up it.
            const float3 crease = NormalizeSafe(glm::cross(groundHit.Normal, latest.Normal));
            // Keeps the part of the velocity along the crease. On flat ground, (3,0,4) against a
            // wall with normal (-1,0,0) has the crease (0,0,1) and becomes (0,0,4); on a steep
            // slope this also removes the climb.
            v = crease * glm::dot(v, crease);
        } else {
            v = ProjectOnPlane(v, latest.Normal);
        }
    }
    // Earlier planes of this step still hold: two make a crease, three a corner.
    const int count = int(hits.size());
    for (int i = 0; i + 1 < count; ++i) {
        const float3& n = hits[size_t(i)].Normal;
        // A velocity that runs along an earlier plane or away from it needs no correction; the
        // slack keeps rounding from counting as moving into it.
        if (glm::dot(v, n) >= -kDotEpsilon) continue;
        const float3 crease = NormalizeSafe(glm::cross(latest.Normal, n));
        v = crease * glm::dot(v, crease);
        for (int j = 0; j + 1 < count; ++j) {
            // The crease of two planes leaves just one line to move along. If that line enters a
            // third plane the character is in a corner, and it stops.
            if (j != i && glm::dot(v, hits[size_t(j)].Normal) < -kDotEpsilon) {
                v = float3(0.0f);
                break;
            }
        }
        break;
    }
    if (constrainToGroundPlane && characterIsGrounded) v = ProjectOnPlane(v, groundHit.Normal);
    // Written once at the end, so the caller's velocity never holds a half-projected value.
    velocity = v;
}

void CharacterAspect::Decollide(ICharacterProcessor& processor) {
    if (!Context || !Context->Collision || !Collider.IsValid()) return;
    // Still where this update's probe asked, among the bodies it gathered: the check there found
    // nothing last update among the same bodies, or what it finds now holds for the next.
    CharacterRestCache* const cache = processor.AnswersFromHitsAlone() ? Context->RestCache : nullptr;
    CharacterRestCache::Entry* const rest = cache ? cache->Of(Entity) : nullptr;
    // The exact position matters: any movement since the probe means the gathered bodies no longer
    // describe the surroundings of this check.
    const bool atProbe = rest && rest->GatheredIn == cache->Update && rest->Entity == Entity && rest->Collider == Collider.Value &&
                         SameBits(rest->Position, Transform.Position) && SameBits(rest->Rotation, Transform.Rotation);
    // Two conditions justify skipping the check: the bodies matched the stored ones in this
    // update, and an earlier check from this very spot found no overlap.
    if (atProbe && rest->SameIn == cache->Update && rest->Clear) return;
    const float radius = CapsuleRadius();
    // Lists of this thread, not of the context, which every thread updating characters shares;
    // kept from character to character, so a grounded crowd allocates none after the first.
    thread_local std::vector<DistanceHit> hits[3];
    for (int iteration = 0; iteration < Properties.MaxOverlapDecollisionIterations; ++iteration) {
        float3 bottom, top;
        CapsulePoints(Transform.Position, bottom, top);
        float deepest = 0.0f;
        float3 normal(0.0f);
        // The capsule is approximated by spheres at its bottom, middle and top, each queried with
        // the full radius.
        const float3 samples[3] = {bottom, (bottom + top) * 0.5f, top};
        PointDistanceInput inputs[3];
        for (int s = 0; s < 3; ++s) {
            inputs[s] = PointDistanceInput{samples[s], radius, CollisionFilter::Default(), QueryInteraction::IgnoreTriggers, Entity};
            hits[s].clear();
        }
        Near ? Context->Collision->CalculateDistances(inputs, hits, *Near) : Context->Collision->CalculateDistances(inputs, hits);
        for (const std::vector<DistanceHit>& sample : hits) {
            for (const DistanceHit& d : sample) {
                if (d.Entity == Entity) continue;
                const BasicHit basic{d.Entity, d.RigidBodyIndex, d.Position, d.SurfaceNormal, d.Material};
                if (!processor.CanCollideWithHit(*this, basic)) continue;
                // A surface 0.25 from a sample with a radius of 0.3 is 0.05 deep. Only the deepest
                // overlap is resolved in a pass, since pushing out of it often frees the others as
                // well; the next pass measures again.
                const float depth = radius - d.Distance;
                if (depth > deepest) {
                    deepest = depth;
                    normal = d.SurfaceNormal;
                }
            }
        }
        if (deepest <= 1e-4f || glm::dot(normal, normal) <= 0.0f) {
            // Stored for the first pass only, because after a push the character is no longer
            // where the probe asked.
            if (atProbe && iteration == 0) rest->Clear = true;
            return;
        }
        Transform.Position += normal * deepest;
        // Moving further into what it was pushed out of would only overlap again.
        if (glm::dot(Body.RelativeVelocity, normal) < 0.0f) Body.RelativeVelocity = ProjectOnPlane(Body.RelativeVelocity, normal);
    }
}

// Picks the parent for the next step: the ground, if it is tracked as a moving platform, or none
// when airborne or on other ground. It has to run before ParentMomentum, which compares the choice
// with the previous parent.
void CharacterAspect::MovingPlatformDetection() {
    if (!Context) return;
    const ::bm::Entity ground = Body.IsGrounded ? Body.GroundHit.Entity : ::bm::Entity::Null;
    Body.ParentEntity = ground != ::bm::Entity::Null && Context->TrackedTransformLookup.HasComponent(ground) ? ground
                                                                                                             : ::bm::Entity::Null;
}

void CharacterAspect::ParentMomentum() {
    // Leaving a platform keeps the speed it gave; boarding one takes it away again, so the
    // velocity stays relative to whatever the character stands on.
    if (!Context) return;
    if (!Context || PreviousParentEntity == Body.ParentEntity) return;
    const float dt = Context->DeltaTime;
    if (const TrackedTransform* left = Context->TrackedTransformLookup.TryGet(PreviousParentEntity)) {
        // Walking at 2 on a platform that moves at 5 the same way, the character leaves with 7;
        // boarding such a platform at 7 brings it back to 2. Changing straight from one platform
        // to another does both.
        Body.RelativeVelocity += PointVelocityOnPlatform(*left, Transform.Position, dt);
    }
    if (const TrackedTransform* boarded = Context->TrackedTransformLookup.TryGet(Body.ParentEntity)) {
        Body.RelativeVelocity -= PointVelocityOnPlatform(*boarded, Transform.Position, dt);
    }
}

// Turns the hits of one step into states that last across steps. An entity touched for two steps
// is Enter, then Stay, then Exit in the first step without contact, and is removed in the one
// after. It needs the hits collected by the movement of this step.
void CharacterAspect::ProcessStatefulHits() {
    // Drop last step's exits, mark the rest as candidates for leaving.
    for (int i = StatefulHits.Length() - 1; i >= 0; --i) {
        if (StatefulHits[i].State == CharacterHitState::Exit) StatefulHits.RemoveAt(i);
    }
    // More than 64 remembered hits: the oldest are forgotten rather than tracked.
    while (StatefulHits.Length() > 64) StatefulHits.RemoveAt(StatefulHits.Length() - 1);
    const int previousCount = std::min(StatefulHits.Length(), 64);
    // One bit per remembered hit, which is why no more than 64 are tracked; shifting by 64 or more
    // would be undefined.
    uint64_t stillTouched = 0;
    for (const KinematicCharacterHit& hit : Hits) {
        bool known = false;
        for (int i = 0; i < previousCount; ++i) {
            if (StatefulHits[i].Hit.Entity == hit.Entity) {
                // An entity can be hit several times in one step, and the first of those hits is
                // the one kept.
                if ((stillTouched & (uint64_t(1) << i)) == 0) {
                    stillTouched |= uint64_t(1) << i;
                    StatefulHits[i].State = CharacterHitState::Stay;
                    StatefulHits[i].Hit = hit;
                }
                known = true;
                break;
            }
        }
        if (known) continue;
        bool added = false;
        // Looks through the entries added in this step, so a new entity hit twice still enters
        // once.
        for (int i = previousCount; i < StatefulHits.Length(); ++i) added = added || StatefulHits[i].Hit.Entity == hit.Entity;
        if (!added) StatefulHits.Add({CharacterHitState::Enter, hit});
    }
    // Stops at previousCount, so hits that entered in this step, which have no bit, aren't marked
    // as leaving.
    for (int i = 0; i < previousCount; ++i) {
        if ((stillTouched & (uint64_t(1) << i)) == 0) StatefulHits[i].State = CharacterHitState::Exit;
    }
}

}  // namespace bm
