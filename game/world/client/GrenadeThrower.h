// The grenade-throw demonstration: while the secondary pointer button is held the thrower faces
// the camera's heading and previews the grenade's arc; releasing the primary button throws, the
// grenade explodes after a delay with a camera shake, then returns to the hand for the next throw.
#pragma once

#include "engine/core/Random.h"
#include "engine/input/InputTypes.h"
#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneFields.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace bm {
class CollisionWorld;
class InputDevices;
class SceneObject;
}  // namespace bm

namespace game {

class CameraShakeSource;
class PreviewLine;
class SceneAnimator;
class SceneRigidBody;

class GrenadeThrower : public bm::Behaviour {
public:
    // The surface point a ray from `from` to `to` meets first, if any.
    using RayCast = std::function<std::optional<bm::float3>(const bm::float3& from, const bm::float3& to)>;

    // ceil(linePoints / timeBetweenPoints) + 1; a single point when the spacing is not a positive
    // finite number or the duration is not positive.
    static int PreviewPointCount(int linePoints, float timeBetweenPoints);
    // The preview's points from `start` at `velocity` under vertical gravity `gravityY`, ending at
    // the first point where `cast` (if given) finds a hit.
    static std::vector<bm::float3> PreviewPoints(const bm::float3& start, const bm::float3& velocity, float gravityY,
                                                 int linePoints, float timeBetweenPoints, const RayCast& cast);

    SceneAnimator* Animator = nullptr;
    bm::SceneObject* Camera = nullptr;
    SceneRigidBody* Grenade = nullptr;
    PreviewLine* LineRenderer = nullptr;
    bm::SceneObject* ReleasePosition = nullptr;
    float ThrowStrength = 10.0f;
    float ExplosionDelay = 5.0f;
    bm::SceneTemplate ExplosionParticleSystem;
    int LinePoints = 25;
    float TimeBetweenPoints = 0.1f;
    bm::SceneObject* InitialParent = nullptr;
    bm::float3 InitialLocalPosition{0.0f};
    bm::quaternion InitialRotation = bm::quaternion::identity();
    bool IsGrenadeThrowAvailable = true;
    uint32_t GrenadeCollisionMask = 0;

    // What the program hands over: the pointer's device state, whether the window has focus, the
    // world the preview's rays are cast against, and the camera shake the explosion sends.
    const bm::InputDevices* input = nullptr;
    bool applicationFocused = true;
    const bm::CollisionWorld* collisionWorld = nullptr;
    CameraShakeSource* impulseSource = nullptr;
    bm::MouseButton primaryButton = bm::MouseButton::Left;
    bm::MouseButton secondaryButton = bm::MouseButton::Right;

    bm::Random random{0x6E4Au};

    // The throw's animation event: the grenade leaves the hand.
    void ReleaseGrenade();
    bool ExplosionPending() const { return explosionTimer_.has_value(); }

protected:
    void ReadFields(bm::SceneFields& fields) override;
    void Awake() override;
    void Update() override;

private:
    void DrawProjection();
    void Explode();
    bm::float3 ThrowDirection() const;

    std::optional<float> explosionTimer_;
    bool primaryWasDown_ = false;
};

}  // namespace game
