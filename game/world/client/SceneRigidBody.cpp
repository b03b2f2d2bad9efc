// Fixed-step integration of SceneRigidBody.
#include "game/world/client/SceneRigidBody.h"

#include "engine/physics/CollisionWorld.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace game {

// Frame time is banked and paid out in fixed steps of 1/60 s, so motion does not depend on the
// frame rate. Each step runs the callbacks first, then turns velocity and angular velocity into a
// new world pose. The pose lives on the scene object and is read afresh in each step, so a move
// made elsewhere is carried on from. Impulses and callbacks act by changing the public velocity
// fields, which the next integration picks up.
float SceneRigidBody::EffectiveMass() const { return std::isfinite(mass) && mass > 0.0f ? mass : 1.0f; }

bm::float3 SceneRigidBody::Position() const { return Object().WorldPosition(); }

bm::quaternion SceneRigidBody::Rotation() const { return Object().WorldRotation(); }

void SceneRigidBody::SetPosition(const bm::float3& position) {
    const bm::SceneObject* parent = Object().Parent();
    if (parent == nullptr) {
        Object().SetLocalPosition(position);
        return;
    }
    // The w of 1 below lets the parent's translation count: under an unrotated, unscaled parent at
    // (10, 0, 0), world (12, 0, 0) becomes local (2, 0, 0).
    const bm::float4x4 parentFromWorld = glm::inverse(parent->LocalToWorld());
    Object().SetLocalPosition(bm::float3(parentFromWorld * bm::float4(position, 1.0f)));
}

void SceneRigidBody::SetRotation(const bm::quaternion& rotation) {
    const bm::SceneObject* parent = Object().Parent();
    if (parent == nullptr) {
        Object().SetLocalRotation(rotation);
        return;
    }
    // Local rotation is the parent's inverse times the world rotation, in that order; normalizing
    // keeps rounding errors from building up over many steps.
    Object().SetLocalRotation(bm::math::normalize(bm::math::mul(bm::math::inverse(parent->WorldRotation()), rotation)));
}

void SceneRigidBody::AddImpulse(const bm::float3& impulse) {
    // An impulse of 6 on a mass of 2 adds 3 to the velocity. A kinematic body drops it rather than
    // saving it for later.
    if (!isKinematic) velocity += impulse / EffectiveMass();
}

int SceneRigidBody::AddStepCallback(StepCallback callback) {
    callbacks_.push_back({nextCallbackId_, std::move(callback)});
    // Ids count up and are not handed out again after a removal, so a stale id cannot remove
    // someone else's callback.
    return nextCallbackId_++;
}

void SceneRigidBody::RemoveStepCallback(int id) {
    std::erase_if(callbacks_, [id](const Callback& c) { return c.id == id; });
}

void SceneRigidBody::Step(float step) {
    // A callback may remove itself, so the list is walked by id over a copy.
    const std::vector<Callback> callbacks = callbacks_;
    // Because of the copy, a callback added during this loop first runs in the next step, and one
    // removed during it still finishes this step.
    for (const Callback& callback : callbacks) callback.call(step);
    // Tested after the callbacks, so they can still drive a kinematic body, and a switch they make
    // counts in this same step.
    if (isKinematic) return;
    // Velocity changes before position does: from rest, the first 1/60 s step gives about -0.16
    // and already moves the body by it. Mass plays no part in the fall.
    if (useGravity) velocity += gravity * step;
    // The length test also keeps a zero vector out of normalize, where it has no direction.
    if (!freezeRotation && bm::math::lengthsq(angularVelocity) > 0.0f) {
        const float angle = bm::math::length(angularVelocity) * step;
        const bm::quaternion turn = bm::quaternion::AxisAngle(bm::math::normalize(angularVelocity), angle);
        // The turn multiplies from the left because angularVelocity is given in world axes.
        SetRotation(bm::math::normalize(bm::math::mul(turn, Rotation())));
    }
    const bm::float3 from = Position();
    bm::float3 to = from + velocity * step;
    if (collisionWorld != nullptr) {
        bm::RaycastHit hit;
        // The cast follows the line between the two object positions, so the body's size is not
        // considered.
        if (collisionWorld->CastRay(bm::RaycastInput{from, to, filter}, hit)) {
            // No bounce model here: the body rests where it met the surface.
            to = hit.Position;
            velocity = bm::float3(0.0f);
            angularVelocity = bm::float3(0.0f);
        }
    }
    SetPosition(to);
}

void SceneRigidBody::ReadFields(bm::SceneFields& fields) {
    mass = fields.Float("mass", mass);
    useGravity = fields.Bool("useGravity", useGravity);
    isKinematic = fields.Bool("isKinematic", isKinematic);
    freezeRotation = fields.Bool("freezeRotation", freezeRotation);
    filter.BelongsTo = fields.UInt("belongsTo", filter.BelongsTo);
    filter.CollidesWith = fields.UInt("collidesWith", filter.CollidesWith);
}

void SceneRigidBody::Update() {
    pending_ += std::max(DeltaTime(), 0.0f);
    int steps = 0;
    // A 0.04 s frame runs two steps and leaves about 0.007 s for the next frame.
    while (pending_ >= kPhysicsStep && steps < kMaxStepsPerFrame) {
        Step(kPhysicsStep);
        pending_ -= kPhysicsStep;
        ++steps;
    }
    // After a 0.5 s stall, eight steps cover about 0.13 s, one step's worth is kept and the rest
    // is dropped, so the backlog cannot grow from frame to frame.
    if (steps == kMaxStepsPerFrame) pending_ = std::min(pending_, kPhysicsStep);
}

}  // namespace game
