// Aiming, preview, release and the explosion routine of the grenade demonstration.
#include "game/world/client/GrenadeThrower.h"

#include "engine/animation/AnimationHash.h"
#include "engine/core/Log.h"
#include "engine/input/InputDevices.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "game/world/client/CameraShakeSource.h"
#include "game/world/client/PreviewLine.h"
#include "game/world/client/SceneAnimator.h"
#include "game/world/client/SceneRigidBody.h"

#include <algorithm>
#include <cmath>

namespace game {

// Runs one grenade through a repeating cycle: held kinematic in the hand, thrown by an impulse,
// exploded by a countdown, then put back under its first parent. Awake records the hand pose that
// Explode restores, so it has to run before the first throw. Update drives the rest: it counts
// down the fuse, turns animation events into releases and, while aiming, redraws the arc and
// accepts a throw. The flag IsGrenadeThrowAvailable is cleared when a throw starts and set again
// in Explode, so clicks in between start nothing.
int GrenadeThrower::PreviewPointCount(int linePoints, float timeBetweenPoints) {
    if (!std::isfinite(timeBetweenPoints) || timeBetweenPoints <= 0.0f || linePoints <= 0) return 1;
    return static_cast<int>(std::ceil(static_cast<float>(linePoints) / timeBetweenPoints)) + 1;
}

std::vector<bm::float3> GrenadeThrower::PreviewPoints(const bm::float3& start, const bm::float3& velocity, float gravityY,
                                                      int linePoints, float timeBetweenPoints, const RayCast& cast) {
    const int count = PreviewPointCount(linePoints, timeBetweenPoints);
    std::vector<bm::float3> points;
    points.reserve(static_cast<size_t>(count));
    // The k = 0 step adds the start a second time. With 25 and 0.1 the count is 251: this point
    // plus k = 0 to 249, so the last time is 24.9.
    points.push_back(start);
    // Times are k × spacing rather than a running sum, so rounding never adds or drops a point.
    for (int k = 0; static_cast<int>(points.size()) < count; ++k) {
        const float t = static_cast<float>(k) * timeBetweenPoints;
        if (!(t < static_cast<float>(linePoints))) break;
        bm::float3 point = start + velocity * t;
        // Height comes from the closed formula, not from the previous point, so errors do not
        // build up: velocity 10 and gravity -9.81 give 10 - 4.905 = 5.095 above the start at t =
        // 1.
        point.y = start.y + velocity.y * t + gravityY * t * t / 2.0f;
        const bm::float3 previous = points.back();
        // Skips the zero-length ray between the two copies of the start point.
        if (cast && bm::math::distancesq(previous, point) > 0.0f) {
            if (const std::optional<bm::float3> hit = cast(previous, point)) {
                points.push_back(*hit);
                return points;
            }
        }
        points.push_back(point);
    }
    return points;
}

// The preview and the release share this direction, but each reads it when it runs, so a camera
// turned during the throw animation changes the actual throw.
bm::float3 GrenadeThrower::ThrowDirection() const {
    return Camera != nullptr ? bm::math::forward(Camera->WorldRotation()) : bm::math::forward();
}

void GrenadeThrower::ReadFields(bm::SceneFields& fields) {
    Animator = fields.BehaviourOf<SceneAnimator>("Animator");
    Camera = fields.Object("Camera");
    Grenade = fields.BehaviourOf<SceneRigidBody>("Grenade");
    LineRenderer = fields.BehaviourOf<PreviewLine>("LineRenderer");
    ReleasePosition = fields.Object("ReleasePosition");
    ThrowStrength = fields.Float("ThrowStrength", ThrowStrength);
    ExplosionDelay = fields.Float("ExplosionDelay", ExplosionDelay);
    if (fields.Has("ExplosionParticleSystem")) ExplosionParticleSystem = fields.Template("ExplosionParticleSystem");
    LinePoints = fields.Int("LinePoints", LinePoints);
    TimeBetweenPoints = fields.Float("TimeBetweenPoints", TimeBetweenPoints);
    if (fields.Has("impulseSource")) impulseSource = fields.BehaviourOf<CameraShakeSource>("impulseSource");
    random = bm::Random(fields.UInt("randomSeed", 0x6E4Au));
}

void GrenadeThrower::Awake() {
    if (Grenade == nullptr) {
        bm::Log::Error("[Ambient] grenade thrower '{0}' has no grenade", Object().Path());
        return;
    }
    // The pose is local to this parent, so it still fits after the hand has moved.
    InitialParent = Grenade->Object().Parent();
    InitialRotation = Grenade->Object().LocalRotation();
    InitialLocalPosition = Grenade->Object().LocalPosition();
    // It rests in the hand until thrown.
    Grenade->isKinematic = true;
    Grenade->freezeRotation = true;
    // Every layer the grenade's own filter lets it meet.
    GrenadeCollisionMask = 0;
    // The mask is taken once here; later changes to the grenade's filter do not reach the preview.
    for (uint32_t layer = 0; layer < 32; ++layer) {
        if ((Grenade->filter.CollidesWith >> layer) & 1u) GrenadeCollisionMask |= 1u << layer;
    }
}

void GrenadeThrower::Update() {
    // Counted before the early return for not aiming, so the fuse burns whether or not the player
    // aims. A release later in this same Update starts losing time only on the next frame.
    if (explosionTimer_) {
        *explosionTimer_ -= DeltaTime();
        if (*explosionTimer_ <= 0.0f) Explode();
    }
    // Without a model to time it, the throw's release event comes at once.
    if (Animator != nullptr && Animator->HasController()) {
        const uint32_t release = bm::AnimationNameHash("ReleaseGrenade");
        for (const uint32_t event : Animator->Events()) {
            if (event == release) ReleaseGrenade();
        }
    }

    // The button state is stored even when not aiming, so a release made outside aiming is used up
    // and cannot throw on the next aim.
    const bool primaryDown = input != nullptr && input->MouseButtonActuated(primaryButton);
    const bool primaryReleased = primaryWasDown_ && !primaryDown;
    primaryWasDown_ = primaryDown;

    const bool aiming = input != nullptr && applicationFocused && input->MouseButtonActuated(secondaryButton);
    if (!aiming) {
        if (LineRenderer != nullptr) LineRenderer->visible = false;
        return;
    }
    if (Animator != nullptr && Camera != nullptr) {
        bm::SceneObject& body = Animator->Object();
        // Only the heading is copied: a body at (0, 30, 0) under a camera at (20, 75, 0) becomes
        // (0, 75, 0) and does not tilt.
        const bm::float3 own = bm::math::ToEuler(body.LocalRotation());
        const float yaw = bm::math::ToEuler(Camera->WorldRotation()).y;
        body.SetLocalRotation(bm::quaternion::Euler(own.x, yaw, own.z));
    }
    DrawProjection();
    if (primaryReleased && IsGrenadeThrowAvailable) {
        IsGrenadeThrowAvailable = false;
        if (Animator != nullptr) Animator->SetTrigger("Throw Grenade");
        if (Animator == nullptr || !Animator->HasController()) ReleaseGrenade();
    }
}

void GrenadeThrower::DrawProjection() {
    if (LineRenderer == nullptr || ReleasePosition == nullptr || Grenade == nullptr) return;
    LineRenderer->visible = true;
    // Matches the impulse ReleaseGrenade applies: strength 10 on mass 2 starts the arc at speed 5.
    const bm::float3 velocity = ThrowStrength * ThrowDirection() / Grenade->EffectiveMass();
    RayCast cast;
    if (collisionWorld != nullptr) {
        const bm::CollisionFilter filter{Grenade->filter.BelongsTo, GrenadeCollisionMask, 0};
        cast = [this, filter](const bm::float3& from, const bm::float3& to) -> std::optional<bm::float3> {
            bm::RaycastHit hit;
            if (!collisionWorld->CastRay(bm::RaycastInput{from, to, filter}, hit)) return std::nullopt;
            return hit.Position;
        };
    }
    LineRenderer->positions =
        PreviewPoints(ReleasePosition->WorldPosition(), velocity, Grenade->gravity.y, LinePoints, TimeBetweenPoints, cast);
}

void GrenadeThrower::ReleaseGrenade() {
    bm::Log::Info("ReleaseGrenade");
    // A running fuse means the grenade is already out, so a repeated release event neither throws
    // it again nor restarts the countdown.
    if (Grenade == nullptr || explosionTimer_) return;
    bm::SceneObject& grenade = Grenade->Object();
    Grenade->velocity = bm::float3(0.0f);
    Grenade->angularVelocity = bm::float3(0.0f);
    Grenade->isKinematic = false;
    Grenade->freezeRotation = false;
    // Read before detaching: for a root object the local pose is the world pose, so writing these
    // back keeps the grenade where the hand left it.
    const bm::float3 worldPosition = grenade.WorldPosition();
    const bm::quaternion worldRotation = grenade.WorldRotation();
    grenade.SetParent(nullptr);
    grenade.SetLocalPosition(worldPosition);
    grenade.SetLocalRotation(worldRotation);
    Grenade->AddImpulse(ThrowDirection() * ThrowStrength);
    // A negative delay counts as zero and explodes on the next Update.
    explosionTimer_ = std::max(ExplosionDelay, 0.0f);
}

void GrenadeThrower::Explode() {
    explosionTimer_.reset();
    if (Grenade == nullptr) return;
    bm::SceneObject& grenade = Grenade->Object();
    // The effect needs the grenade's world position, so it is placed before the grenade goes back
    // to the hand.
    if (ExplosionParticleSystem) {
        if (bm::SceneObject* effect = Scenes().Instantiate(ExplosionParticleSystem)) {
            effect->SetLocalPosition(grenade.WorldPosition());
            effect->SetLocalRotation(bm::quaternion::identity());
        }
    }
    const float x = static_cast<float>(random.NextInt(-1, 1));
    const float y = random.NextFloat(0.5f, 1.0f);
    const float z = static_cast<float>(random.NextInt(-1, 1));
    if (impulseSource != nullptr) impulseSource->GenerateImpulse(bm::float3(x, y, z));

    Grenade->isKinematic = true;
    Grenade->freezeRotation = true;
    Grenade->velocity = bm::float3(0.0f);
    Grenade->angularVelocity = bm::float3(0.0f);
    // Parent first, since the saved position and rotation are relative to it.
    grenade.SetParent(InitialParent);
    grenade.SetLocalPosition(InitialLocalPosition);
    grenade.SetLocalRotation(InitialRotation);
    IsGrenadeThrowAvailable = true;
}

}  // namespace game
