// Orbit camera late update: follow, obstruction and the camera transform, cameras spread over the
// workers in small runs (a chunk holds many cameras, and each casts a sphere).
#include "game/player/OrbitCameraLateUpdateSystem.h"

#include "engine/character/CharacterUtilities.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/player/CameraObstructionHitsCollector.h"
#include "game/player/CameraTarget.h"
#include "game/player/OrbitCamera.h"
#include "game/player/OrbitCameraControl.h"
#include "game/player/OrbitCameraUtilities.h"

namespace game {

using namespace bm;

namespace {

void MoveToward(float& value, float goal, float sharpness, float dt) {
    value += (goal - value) * CharacterUtilities::SharpnessFactor(sharpness, dt);
}

}  // namespace

void OrbitCameraLateUpdateSystem::OnCreate() {
    cameras_ = GetEntityQuery(QueryDesc()
                                  .WithAllRW<OrbitCamera>()
                                  .WithAll<OrbitCameraControl, OrbitCameraIgnoredEntityBufferElement, Simulate>());
    RequireForUpdate<PhysicsWorldSingleton>();
    RequireForUpdate(GetEntityQuery(QueryDesc().WithAll<OrbitCamera, OrbitCameraControl>()));
}

const Collider* OrbitCameraLateUpdateSystem::ObstructionSphere(const float radius) {
    for (const auto& [r, sphere] : spheres_) {
        if (r == radius) return sphere.get();
    }
    Collider::Result sphere = Collider::CreateSphere(SphereGeometry{float3(0.0f), radius}, CollisionFilter::Default());
    spheres_.emplace_back(radius, sphere);
    return sphere.get();
}

void OrbitCameraLateUpdateSystem::OnUpdate() {
    World& world = GetWorld();
    const CollisionWorld& collision = world.GetSingleton<PhysicsWorldSingleton>().GetCollisionWorld();
    const float dt = world.Time().DeltaTime;
    const ComponentLookup<LocalToWorld> worldTransforms = GetComponentLookup<LocalToWorld>(world, false);
    // Cameras in parallel: each writes only its own orbit and transform, and reads characters,
    // obstacles and the collision world, none of which a camera's update changes.
    const ComponentLookup<CameraTarget> cameraTargets = GetComponentLookup<CameraTarget>(world, true);
    items_.clear();
    cameras_.ForEach([this](Entity camera, OrbitCamera& orbit, const OrbitCameraControl& control,
                            DynamicBuffer<OrbitCameraIgnoredEntityBufferElement> ignored) {
        // The obstruction sphere of each radius, made here: the workers only read it.
        const Collider* sphere = orbit.ObstructionRadius > 0.0f ? ObstructionSphere(orbit.ObstructionRadius) : nullptr;
        items_.push_back(Item{camera, &orbit, &control, ignored, sphere});
    });
    const auto update = [&collision, dt, worldTransforms, &cameraTargets](Entity camera, OrbitCamera& orbit, const OrbitCameraControl& control,
                                                                            DynamicBuffer<OrbitCameraIgnoredEntityBufferElement> ignored,
                                                                            const Collider* sphere) {
            float4x4 target(1.0f);
            if (!OrbitCameraUtilities::TryGetCameraTargetInterpolatedWorldTransform(cameraTargets, worldTransforms,
                                                                                    control.FollowedCharacterEntity, target))
                return;
            const float3 up = CharacterUtilities::NormalizeSafe(float3(target[1]));
            const glm::quat rotation = OrbitCameraUtilities::CalculateCameraRotation(up, orbit.PlanarForward, orbit.PitchAngle);
            const float3 forward = rotation * float3(0.0f, 0.0f, 1.0f);
            const float3 targetPosition(target[3]);

            MoveToward(orbit.SmoothedTargetDistance, orbit.TargetDistance, orbit.DistanceMovementSharpness, dt);
            if (orbit.ObstructionRadius <= 0.0f) {
                orbit.ObstructedDistance = orbit.SmoothedTargetDistance;
            } else {
                const float d = orbit.SmoothedTargetDistance;
                const std::span<const OrbitCameraIgnoredEntityBufferElement> ignoredSpan = ignored.AsSpan();
                CameraObstructionHitsCollector collector(control.FollowedCharacterEntity, ignoredSpan, forward);
                if (sphere != nullptr) {
                    // The followed character's own body is passed over unexamined: the collector
                    // refuses every hit on it anyway, and the sphere starts inside it, the dearest
                    // case of a cast.
                    ColliderCastInput cast;
                    cast.Shape = sphere;
                    cast.Start = targetPosition;
                    cast.End = targetPosition + (-forward) * d;
                    cast.Interaction = QueryInteraction::IgnoreTriggers;
                    cast.IgnoredEntity = control.FollowedCharacterEntity;
                    collision.CastCollider(cast, collector);
                } else {
                    collision.SphereCast(targetPosition, orbit.ObstructionRadius, -forward, d, collector, CollisionFilter::Default(),
                                         QueryInteraction::IgnoreTriggers);
                }
                float n = d;
                if (collector.NumHits > 0) {
                    n = d * collector.ClosestHit.Fraction;
                    const RigidBody* body = collision.GetBody(collector.ClosestHit.RigidBodyIndex);
                    // Against the pose the body is drawn at, so a moving obstacle does not make
                    // the camera shake between fixed steps.
                    if (orbit.PreventFixedUpdateJitter && body) {
                        if (const LocalToWorld* drawn = worldTransforms.TryGet(body->Entity)) {
                            RigidBody placed = *body;
                            placed.WorldFromBody = BodyTransform{CharacterUtilities::LookRotationSafe(drawn->Forward(), drawn->Up()),
                                                                 drawn->Position()};
                            CameraObstructionHitsCollector again(control.FollowedCharacterEntity, ignoredSpan, forward);
                            SphereCastAgainstBody(placed, targetPosition, orbit.ObstructionRadius, -forward, d, again,
                                                  CollisionFilter::Default(), QueryInteraction::IgnoreTriggers);
                            if (again.NumHits > 0) n = d * again.ClosestHit.Fraction;
                        }
                    }
                }
                if (orbit.ObstructedDistance < n) {
                    MoveToward(orbit.ObstructedDistance, n, orbit.ObstructionOuterSmoothingSharpness, dt);
                } else if (orbit.ObstructedDistance > n) {
                    MoveToward(orbit.ObstructedDistance, n, orbit.ObstructionInnerSmoothingSharpness, dt);
                }
            }
            const float3 position = OrbitCameraUtilities::CalculateCameraPosition(targetPosition, rotation, orbit.ObstructedDistance);
            orbit.ForwardDirection = position + forward * 10.0f;
            // Set marks the chunk changed, so that the transform systems put the camera back on its
            // LocalTransform at the next update as they would if they recomputed every matrix.
            LocalToWorld placed;
            placed.Value = LocalTransform::FromPositionRotation(position, rotation).ToMatrix();
            worldTransforms.Set(camera, placed);
    };
    Jobs::ScheduleParallelFor(int(items_.size()), kCamerasPerJob, [this, &update](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const Item& item = items_[size_t(i)];
            update(item.Camera, *item.Orbit, *item.Control, item.Ignored, item.Sphere);
        }
    }).Complete();
}

}  // namespace game
