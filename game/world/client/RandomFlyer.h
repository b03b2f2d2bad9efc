// A flying creature: it wanders around a flying target inside a radius band and a height band,
// changing its wing speed and its heading at random intervals, banking into its turns; with
// returnToBase it heads for a point near its home instead, slowing as it nears and landing there.
#pragma once

#include "engine/core/Random.h"
#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

namespace bm {
class SceneObject;
}

namespace game {

class SceneAnimator;
class SceneRigidBody;

class RandomFlyer : public bm::Behaviour {
public:
    static constexpr float kLandingTurnSpeed = 300.0f;
    static constexpr float kLandingApproach = 10.0f;  // where the landing turn rate takes over
    static constexpr float kLandedDistance = 2.0f;
    static constexpr float kMaxBank = 45.0f;

    float idleSpeed = 0.0f;
    float turnSpeed = 0.0f;
    float switchSeconds = 0.0f;
    float idleRatio = 0.0f;
    bm::float2 animSpeedMinMax{0.0f};
    bm::float2 moveSpeedMinMax{0.0f};
    bm::float2 changeAnimEveryFromTo{0.0f};
    bm::float2 changeTargetEveryFromTo{0.0f};
    bm::SceneObject* homeTarget = nullptr;
    bm::SceneObject* flyingTarget = nullptr;
    bm::float2 radiusMinMax{0.0f};
    bm::float2 yMinMax{0.0f};
    bool returnToBase = false;
    float randomBaseOffset = 5.0f;
    float delayStart = 0.0f;
    SceneAnimator* animator = nullptr;
    SceneRigidBody* body = nullptr;

    float changeTarget = 0.0f;
    float changeAnim = 0.0f;
    float timeSinceTarget = 0.0f;
    float timeSinceAnim = 0.0f;
    float prevAnim = 0.0f;
    float currentAnim = 0.0f;
    float prevSpeed = 0.0f;
    float speed = 0.0f;
    float zturn = 0.0f;
    float prevz = 0.0f;
    float turnSpeedBackup = 0.0f;
    bm::float3 rotateTarget{0.0f};
    bm::float3 position{0.0f};
    bm::float3 direction{0.0f};
    bm::float3 velocity{0.0f};
    bm::float3 randomizedBase{0.0f};
    bm::quaternion lookRotation = bm::quaternion::identity();
    float distanceFromBase = 0.0f;
    float distanceFromTarget = 0.0f;

    bm::Random random{0xF1E5u};

    // The set-up Start runs once the body and animator are known.
    void Begin();
    // One physics step of `step` seconds, before the body integrates.
    void PhysicsStep(float step);
    // A new wing speed (0 glides); the animator follows when it changes.
    float ChangeAnim(float current);
    // A unit vector to fly along from `currentPosition`.
    bm::float3 ChangeDirection(const bm::float3& currentPosition);
    // The speed the wing speed `anim` flies at.
    float SpeedForAnim(float anim) const;

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Start() override;
    void OnDestroy() override;

private:
    int stepCallback_ = 0;
};

}  // namespace game
