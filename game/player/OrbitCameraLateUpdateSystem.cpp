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

void OrbitCameraLateUpdateSystem::OnUpdate() {
    World& world = GetWorld();
    const CollisionWorld& collision = world.GetSingleton<PhysicsWorldSingleton>().GetCollisionWorld();
    const float dt = world.Time().DeltaTime;
    const ComponentLookup<LocalToWorld> worldTransforms = GetComponentLookup<LocalToWorld>(world, false);
    // Cameras in parallel: each writes only its own orbit and transform, and reads characters,
    // obstacles and the collision world, none of which a camera's update changes.
    items_.clear();
    cameras_.ForEach([this](Entity camera, OrbitCamera& orbit, const OrbitCameraControl& control,
                            DynamicBuffer<OrbitCameraIgnoredEntityBufferElement> ignored) {
        items_.push_back(Item{camera, &orbit, &control, ignored});
    });
    const auto update = [&world, &collision, dt, worldTransforms](Entity camera, OrbitCamera& orbit, const OrbitCameraControl& control,
                                                                  DynamicBuffer<OrbitCameraIgnoredEntityBufferElement> ignored) {
            float4x4 target(1.0f);
            if (!OrbitCameraUtilities::TryGetCameraTargetInterpolatedWorldTransform(world, control.FollowedCharacterEntity, target)) {
                return;
            }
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
                collision.SphereCast(targetPosition, orbit.ObstructionRadius, -forward, d, collector, CollisionFilter::Default(),
                                     QueryInteraction::IgnoreTriggers);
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
            update(item.Camera, *item.Orbit, *item.Control, item.Ignored);
        }
    }).Complete();
}

}  // namespace game
