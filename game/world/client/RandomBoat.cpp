// The cruising boat's steering.
#include "game/world/client/RandomBoat.h"

#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "game/world/client/AmbientMath.h"
#include "game/world/client/SceneRigidBody.h"

#include <cmath>

namespace game {

bm::float3 RandomBoat::RandomHorizontalDirection() {
    // Uniform on the sphere: a uniform height and a uniform angle around it.
    const float y = random.NextFloat(-1.0f, 1.0f);
    const float angle = random.NextFloat(-bm::math::PI, bm::math::PI);
    const float ring = std::sqrt(std::max(0.0f, 1.0f - y * y));
    return bm::float3(ring * std::cos(angle), 0.0f, ring * std::sin(angle));
}

void RandomBoat::Begin() {
    centerPoint = Object().LocalPosition();
    randomDirection = RandomHorizontalDirection();
    sinceDirectionChange_ = 0.0f;
}

void RandomBoat::MaybeChangeDirection() {
    if (bm::math::distance(Object().LocalPosition(), centerPoint) <= movementRadius) randomDirection = RandomHorizontalDirection();
}

void RandomBoat::Cruise(float frameTime, float physicsStep) {
    bm::SceneObject& boat = Object();
    const bm::float3 here = boat.LocalPosition();
    const float r = random.NextFloat(0.0f, std::max(movementRadius, 0.0f));
    bm::float3 aim = centerPoint + randomDirection * r;
    aim.y = constantYValue;
    if (bm::math::distance(here, centerPoint) > movementRadius) {
        const bm::float3 home = bm::math::normalizesafe(centerPoint - here);
        randomDirection = bm::float3(home.x, 0.0f, home.z);
    }

    const bm::float3 toAim = bm::math::normalizesafe(aim - here);
    const bm::float3 heading(toAim.x, 0.0f, toAim.z);
    // Aiming at the boat's own spot (or straight up or down) gives no heading: keep the course.
    if (bm::math::lengthsq(heading) > 1e-12f) {
        const bm::quaternion target = bm::quaternion::LookRotationSafe(heading, bm::math::up());
        boat.SetLocalRotation(ambient::RotateTowards(boat.LocalRotation(), target, bm::math::radians(turnSpeed * physicsStep)));
    }
    bm::float3 next = here + bm::math::forward(boat.LocalRotation()) * (cruisingSpeed * frameTime);
    next.y = constantYValue;
    boat.SetLocalPosition(next);
}

void RandomBoat::ReadFields(bm::SceneFields& fields) {
    cruisingSpeed = fields.Float("cruisingSpeed", cruisingSpeed);
    turnSpeed = fields.Float("turnSpeed", turnSpeed);
    movementRadius = fields.Float("movementRadius", movementRadius);
    constantYValue = fields.Float("constantYValue", constantYValue);
    showGizmos = fields.Bool("showGizmos", showGizmos);
    random = bm::Random(fields.UInt("randomSeed", 0xB0A7u));
}

void RandomBoat::Start() { Begin(); }

void RandomBoat::Update() {
    // The direction routine: a zero or negative interval would fire every frame without end,
    // so the routine then ticks once a frame.
    sinceDirectionChange_ += DeltaTime();
    if (directionChangeInterval <= 0.0f) {
        MaybeChangeDirection();
    } else if (sinceDirectionChange_ >= directionChangeInterval) {
        sinceDirectionChange_ -= directionChangeInterval;
        MaybeChangeDirection();
    }
    Cruise(DeltaTime(), SceneRigidBody::kPhysicsStep);
}

}  // namespace game
