// A simple rigid body for scene objects of the ambient scripts: velocity and gravity integrated
// at the physics step length, optional stops against the collision world, kinematic and
// frozen-rotation switches, and per-step callbacks that run before each integration.
#pragma once

#include "engine/math/Math.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/scene/Behaviour.h"

#include <functional>
#include <vector>

namespace bm {
class CollisionWorld;
}

namespace game {

class SceneRigidBody : public bm::Behaviour {
public:
    static constexpr float kPhysicsStep = 1.0f / 60.0f;
    // Steps a frame may catch up at most, so a long stall does not freeze the program.
    static constexpr int kMaxStepsPerFrame = 8;

    using StepCallback = std::function<void(float step)>;

    float mass = 1.0f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;
    bm::float3 gravity{0.0f, -9.81f, 0.0f};
    bm::float3 velocity{0.0f};
    bm::float3 angularVelocity{0.0f};  // radians per second, world axes
    bm::CollisionFilter filter = bm::CollisionFilter::Default();
    // When set, a moving body stops where its step would pass through a collider.
    const bm::CollisionWorld* collisionWorld = nullptr;

    // A mass that is not a positive finite number counts as 1.
    float EffectiveMass() const;
    bm::float3 Position() const;
    bm::quaternion Rotation() const;
    // World pose setters; the object's parent is taken into account.
    void SetPosition(const bm::float3& position);
    void SetRotation(const bm::quaternion& rotation);
    void AddImpulse(const bm::float3& impulse);

    // Runs before each physics step's integration, in the order added; returns an id to remove it.
    int AddStepCallback(StepCallback callback);
    void RemoveStepCallback(int id);

    // One physics step: the callbacks, then (unless kinematic) gravity, rotation and motion.
    void Step(float step);

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Update() override;

private:
    struct Callback {
        int id;
        StepCallback call;
    };
    std::vector<Callback> callbacks_;
    int nextCallbackId_ = 1;
    float pending_ = 0.0f;
};

}  // namespace game
