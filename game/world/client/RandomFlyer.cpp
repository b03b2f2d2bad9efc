// The flying creature's steering, one physics step at a time.
#include "game/world/client/RandomFlyer.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "game/world/client/AmbientMath.h"
#include "game/world/client/SceneAnimator.h"
#include "game/world/client/SceneRigidBody.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

// An absent field falls back silently, while a list of the wrong length is reported and then falls
// back. The order of the two numbers is not checked.
bm::float2 ReadRange(bm::SceneFields& fields, std::string_view name, bm::float2 fallback) {
    if (!fields.Has(name)) return fallback;
    const std::vector<float> values = fields.FloatList(name);
    if (values.size() != 2) {
        fields.Error(name, "expects two numbers: min and max");
        return fallback;
    }
    return bm::float2(values[0], values[1]);
}

float RandomIn(bm::Random& random, bm::float2 range) { return random.NextFloat(range.x, range.y); }

}  // namespace

// Maps the wing speed range linearly onto the moving speed range, with exactly 0 standing for the
// glide. With wings 1 to 3 and speeds 4 to 8, a wing speed of 2 gives fraction 0.5 and speed 6.
float RandomFlyer::SpeedForAnim(float anim) const {
    if (anim == 0.0f) return idleSpeed;
    const float span = animSpeedMinMax.y - animSpeedMinMax.x;
    // One wing speed only: it flies at the slowest moving speed.
    const float fraction = span != 0.0f ? ambient::Clamp01((anim - animSpeedMinMax.x) / span) : 0.0f;
    return moveSpeedMinMax.x + fraction * (moveSpeedMinMax.y - moveSpeedMinMax.x);
}

// Glides with probability idleRatio, otherwise draws a wing speed. The glide plays at speed 1
// because SceneAnimator scales its time step by this value, and 0 would freeze the animation.
float RandomFlyer::ChangeAnim(float current) {
    const float next = random.NextFloat() < idleRatio ? 0.0f : RandomIn(random, animSpeedMinMax);
    if (next != current && animator != nullptr) {
        animator->SetFloat("flySpeed", next);
        animator->speed = next == 0.0f ? 1.0f : next;
    }
    return next;
}

// Returns zero when the target it needs is not set; PhysicsStep then keeps its last look rotation
// unless the height limits add a vertical part.
bm::float3 RandomFlyer::ChangeDirection(const bm::float3& currentPosition) {
    if (returnToBase) {
        if (homeTarget == nullptr) return bm::float3(0.0f);
        randomizedBase = homeTarget->WorldPosition();
        // Only the height is randomized, anew on each call. The point is kept in a member because
        // PhysicsStep measures the landing distance from it.
        randomizedBase.y += random.NextFloat(-randomBaseOffset, randomBaseOffset);
        return bm::math::normalizesafe(randomizedBase - currentPosition);
    }
    if (flyingTarget == nullptr) return bm::float3(0.0f);
    const bm::float3 target = flyingTarget->WorldPosition();
    const float distance = bm::math::distance(currentPosition, target);
    if (distance > radiusMinMax.y) return bm::math::normalizesafe(target - currentPosition);
    if (distance < radiusMinMax.x) return bm::math::normalizesafe(currentPosition - target);
    // Inside the radius band any compass heading will do. The horizontal part has unit length and
    // the vertical part is at most sin(3.75 degrees), about 0.065, so the flight stays nearly
    // level.
    const float angleXZ = random.NextFloat(-bm::math::PI, bm::math::PI);
    const float angleY = random.NextFloat(-bm::math::PI / 48.0f, bm::math::PI / 48.0f);
    return bm::math::normalize(bm::float3(std::sin(angleXZ), std::sin(angleY), std::cos(angleXZ)));
}

void RandomFlyer::Begin() {
    // Saved before any landing can replace turnSpeed, so there is a rate to restore.
    turnSpeedBackup = turnSpeed;
    direction = bm::math::forward(Object().WorldRotation());
    if (delayStart < 0.0f && body != nullptr) body->velocity = direction * idleSpeed;
}

void RandomFlyer::PhysicsStep(float step) {
    if (body == nullptr) return;
    // The step that uses up the delay still returns: with a delay of 0.05 and steps of 0.02, three
    // steps are skipped and the fourth flies.
    if (delayStart > 0.0f) {
        delayStart -= step;
        return;
    }
    position = body->Position();
    distanceFromBase = bm::math::distance(randomizedBase, position);
    distanceFromTarget = flyingTarget != nullptr ? bm::math::distance(flyingTarget->WorldPosition(), position) : 0.0f;

    // Landing takes two stages. The first step within kLandingApproach saves the turn rate and
    // raises it; a later step within kLandedDistance stops the body and restores the rate. The
    // velocity test keeps it landed: at rest the first branch is not taken again although
    // turnSpeed is back to normal, so each step ends at the return with the timers untouched.
    if (returnToBase && distanceFromBase < kLandingApproach) {
        if (turnSpeed != kLandingTurnSpeed && bm::math::lengthsq(body->velocity) > 0.0f) {
            turnSpeedBackup = turnSpeed;
            turnSpeed = kLandingTurnSpeed;
        } else if (distanceFromBase <= kLandedDistance) {
            body->velocity = bm::float3(0.0f);
            turnSpeed = turnSpeedBackup;
            return;
        }
    }

    // The countdowns start at 0 and are lowered further down, so the first draws come on the
    // second flying step. prevSpeed must take the old speed before it is replaced, as the blend
    // below runs from one to the other.
    if (changeAnim < 0.0f) {
        prevAnim = currentAnim;
        currentAnim = ChangeAnim(currentAnim);
        changeAnim = RandomIn(random, changeAnimEveryFromTo);
        timeSinceAnim = 0.0f;
        prevSpeed = speed;
        speed = SpeedForAnim(currentAnim);
    }
    if (changeTarget < 0.0f) {
        rotateTarget = ChangeDirection(position);
        // On the way home the heading is refreshed every 0.2 seconds, since the direction to the
        // base changes as the creature moves.
        changeTarget = returnToBase ? 0.2f : RandomIn(random, changeTargetEveryFromTo);
        timeSinceTarget = 0.0f;
    }

    // Steering away starts 10 units before each limit: with a band of 20 to 80 it climbs below 30
    // and dives above 70. Only y is replaced, so a level unit heading becomes a 45 degree climb.
    if (position.y < yMinMax.x + 10.0f) {
        rotateTarget.y = 1.0f;
    } else if (position.y > yMinMax.y - 10.0f) {
        rotateTarget.y = -1.0f;
    }

    // The bank follows the angle still to turn: for level headings, 60 degrees off asks for the
    // full 45, 10 degrees off asks for 10, and it fades to none as the heading is reached.
    zturn = std::clamp(bm::math::degrees(bm::math::signedangle(rotateTarget, direction, bm::math::up())), -kMaxBank, kMaxBank);

    changeAnim -= step;
    changeTarget -= step;
    timeSinceTarget += step;
    timeSinceAnim += step;

    const float maxTurn = turnSpeed * step;
    // A zero vector has no direction to look along, so the previous look rotation stays in use.
    if (bm::math::lengthsq(rotateTarget) > 0.0f) lookRotation = bm::quaternion::LookRotationSafe(rotateTarget, bm::math::up());
    body->SetRotation(ambient::RotateTowards(body->Rotation(), lookRotation, bm::math::radians(maxTurn)));

    // The body already carries the earlier roll, so only this step's change is applied; applying
    // all of prevz each time would add up. Multiplying on the right rolls about the body's own
    // forward axis.
    const float before = prevz;
    prevz = std::clamp(ambient::MoveTowards(prevz, zturn, std::abs(maxTurn)), -kMaxBank, kMaxBank);
    const bm::quaternion roll = bm::quaternion::RotateZ(bm::math::radians(prevz - before));
    body->SetRotation(bm::math::normalize(bm::math::mul(body->Rotation(), roll)));

    direction = bm::math::forward(body->Rotation());
    // A switch time of zero changes speed at once rather than dividing by it.
    const float blend = switchSeconds > 0.0f ? ambient::Clamp01(timeSinceAnim / switchSeconds) : 1.0f;
    // Near home the speed equals the remaining distance once that is below idleSpeed: with
    // idleSpeed 7 and 4 units left it flies at 4.
    const float along = returnToBase && distanceFromBase < idleSpeed ? distanceFromBase : bm::math::lerp(prevSpeed, speed, blend);
    velocity = direction * along;
    body->velocity = velocity;

    // Hard stop behind the steering above. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp requires.
    if (position.y < yMinMax.x || position.y > yMinMax.y) {
        position.y = std::clamp(position.y, yMinMax.x, std::max(yMinMax.x, yMinMax.y));
        body->SetPosition(position);
    }
}

void RandomFlyer::ReadFields(bm::SceneFields& fields) {
    idleSpeed = fields.Float("idleSpeed", idleSpeed);
    turnSpeed = fields.Float("turnSpeed", turnSpeed);
    switchSeconds = fields.Float("switchSeconds", switchSeconds);
    idleRatio = fields.Float("idleRatio", idleRatio);
    animSpeedMinMax = ReadRange(fields, "animSpeedMinMax", animSpeedMinMax);
    moveSpeedMinMax = ReadRange(fields, "moveSpeedMinMax", moveSpeedMinMax);
    changeAnimEveryFromTo = ReadRange(fields, "changeAnimEveryFromTo", changeAnimEveryFromTo);
    changeTargetEveryFromTo = ReadRange(fields, "changeTargetEveryFromTo", changeTargetEveryFromTo);
    homeTarget = fields.Object("homeTarget");
    flyingTarget = fields.Object("flyingTarget");
    radiusMinMax = ReadRange(fields, "radiusMinMax", radiusMinMax);
    yMinMax = ReadRange(fields, "yMinMax", yMinMax);
    returnToBase = fields.Bool("returnToBase", returnToBase);
    randomBaseOffset = fields.Float("randomBaseOffset", randomBaseOffset);
    delayStart = fields.Float("delayStart", delayStart);
    // The same seed repeats the same sequence of draws, so flyers without a seed of their own
    // share one sequence.
    random = bm::Random(fields.UInt("randomSeed", 0xF1E5u));
}

void RandomFlyer::Start() {
    animator = Object().GetBehaviour<SceneAnimator>();
    body = Object().GetBehaviour<SceneRigidBody>();
    if (body == nullptr) {
        bm::Log::Error("[Ambient] flyer '{0}' has no rigid body; it stays where it is", Object().Path());
        return;
    }
    // Runs before the callback is registered, so the first step finds the direction and the saved
    // turn rate set.
    Begin();
    stepCallback_ = body->AddStepCallback([this](float step) { PhysicsStep(step); });
}

// The callback captures this, so it must not outlive the flyer. An id of 0 means Start registered
// none.
void RandomFlyer::OnDestroy() {
    if (body != nullptr && stepCallback_ != 0) body->RemoveStepCallback(stepCallback_);
}

}  // namespace game

