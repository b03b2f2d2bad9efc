// Tracer flight and stretch, beam narrowing, and the hit and muzzle visuals they spawn.
#include "game/weapons/client/ShotVisualsSystems.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastVisualProjectile.h"
#include "game/weapons/ShotVisuals.h"
#include "game/world/ParticleSpawnerParent.h"

#include <algorithm>

namespace game {

namespace {

// Animates two kinds of raycast shot visual. A tracer flies from the shot's start to its end while
// its world matrix is stretched along the flight, and a beam stays in place while its width
// shrinks with age. For both, OnUpdate handles one-off spawns on the entity's first update, then
// calls a static Step that advances the state and returns false once the visual is finished, upon
// which the entity is destroyed. Spawns and destruction go through the begin-simulation command
// buffer, so they take effect after the loop.
glm::quat ToGlm(const bm::quaternion& q) { return glm::quat(q.value.w, q.value.x, q.value.y, q.value.z); }

// A visual at `position`, facing away from the surface it hit.
bm::LocalTransform HitPose(const RaycastVisualProjectile& shot) {
    // The surface normal becomes the forward axis, so the hit prefab's z axis points out of the
    // surface.
    return bm::LocalTransform::FromPositionRotation(
        shot.EndPoint, ToGlm(bm::quaternion::LookRotationSafe(shot.HitNormal, bm::float3(0.0f, 1.0f, 0.0f))));
}

bm::EntityCommandBuffer& BeginSimulationBuffer(bm::World& world) {
    return world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
}

}  // namespace

// A hit, or a missing range, keeps the recorded end point. A miss is extended along the tracer's
// heading: from z = 5, facing +z with a range of 100, the flight ends at z = 105.
bm::float3 BulletShotVisualsSystem::EndPoint(const RaycastVisualProjectile& shot, const bm::float3& heading, float range) {
    if (shot.DidHit == 1 || range <= 0.0f) return shot.EndPoint;
    return shot.StartPoint + bm::math::normalizesafe(heading) * range;
}

// Advances the tracer by one frame and writes its matrix; false means it has reached the end. The
// matrix is composed here by hand because the stretch replaces the uniform scale on the z axis
// only.
bool BulletShotVisualsSystem::Step(BulletShotVisuals& tracer, bm::LocalTransform& transform, bm::float4x4& localToWorld,
                                   const bm::float3& startPoint, const bm::float3& endPoint, float deltaTime) {
    const float trajectory = bm::math::distance(startPoint, endPoint);
    const glm::mat3 axes = glm::mat3_cast(transform.Rotation);
    // An instant tracer jumps to the end in its first step and is drawn there at its plain scale,
    // without stretch.
    if (tracer.InstantHit) {
        transform.Position = endPoint;
        tracer.DistanceTraveled = trajectory;
        localToWorld = bm::float4x4(glm::vec4(axes[0] * transform.Scale, 0.0f), glm::vec4(axes[1] * transform.Scale, 0.0f),
                                    glm::vec4(axes[2] * transform.Scale, 0.0f), glm::vec4(endPoint, 1.0f));
        return false;
    }
    // Movement follows the tracer's own forward axis, not the line between the points, so the
    // rotation given at spawn has to face the end.
    const bm::float3 displacement = transform.Forward() * (tracer.Speed * deltaTime);
    transform.Position += displacement;
    tracer.DistanceTraveled += bm::math::length(displacement);

    // The stretch never exceeds the distance flown, so the tail does not reach back behind the
    // start. A speed of 100 with a factor of 0.05 asks for 5, but after 2 units with a maximum of
    // 3 it gets 2. The inner max keeps the upper bound from dropping below 0, since std::clamp
    // requires ordered bounds.
    float stretch = std::clamp(tracer.Speed * tracer.StretchFromSpeed, 0.0f, std::max(0.0f, std::min(tracer.DistanceTraveled, tracer.MaxStretch)));
    bool flying = true;
    if (tracer.DistanceTraveled >= trajectory) {
        // Overshot in this update: the stretch shrinks by how far past the end it would have gone.
        const float reached = bm::math::distance(startPoint, transform.Position);
        // With an end 10 away and 12.5 reached, a stretch of 3 becomes 2.4. This must use the
        // overshot position, so it comes before the snap to the end point.
        stretch = reached > 0.0f ? stretch * (trajectory / reached) : 0.0f;
        transform.Position = endPoint;
        flying = false;
    }
    localToWorld = bm::float4x4(glm::vec4(axes[0] * transform.Scale, 0.0f), glm::vec4(axes[1] * transform.Scale, 0.0f),
                                glm::vec4(axes[2] * stretch, 0.0f), glm::vec4(transform.Position, 1.0f));
    return flying;
}

void BulletShotVisualsSystem::OnCreate() {
    bm::World& world = GetWorld();
    RequireForUpdate(world.CreateQuery(bm::QueryDesc().WithAll<BulletShotVisuals, RaycastProjectile>()));
    tracers_ = world.CreateQuery(
        bm::QueryDesc().WithAllRW<BulletShotVisuals, bm::LocalTransform, bm::LocalToWorld>().WithAll<RaycastVisualProjectile>());
}

void BulletShotVisualsSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const float deltaTime = Time().DeltaTime;
    bm::EntityCommandBuffer& ecb = BeginSimulationBuffer(world);
    tracers_.ForEach([&](bm::Entity entity, BulletShotVisuals& tracer, bm::LocalTransform& transform, bm::LocalToWorld& localToWorld,
                         const RaycastVisualProjectile& shot) {
        // Guards the one-off spawns. The flag is set even when nothing was spawned, so later
        // updates do not try again.
        if (!tracer.IsInitialized) {
            if (shot.DidHit == 1) {
                if (world.Exists(tracer.HitVisualsPrefab)) {
                    const bm::Entity hit = ecb.Instantiate(tracer.HitVisualsPrefab);
                    ecb.SetComponent(hit, HitPose(shot));
                }
                if (world.Exists(tracer.MuzzleVisualsPrefab)) {
                    const bm::Entity flash = ecb.Instantiate(tracer.MuzzleVisualsPrefab);
                    ecb.SetComponent(flash, bm::LocalTransform::FromPosition(shot.StartPoint));
                    // The flash's particles follow the muzzle rather than stay where it fired.
                    if (world.HasComponent<ParticleSpawnerParent>(tracer.MuzzleVisualsPrefab))
                        ecb.SetComponent(flash, ParticleSpawnerParent{shot.StartPointEntity});
                }
            }
            tracer.IsInitialized = true;
        }
        // A tracer without a RaycastProjectile gets range 0, which makes EndPoint fall back to the
        // recorded end.
        const float range = world.HasComponent<RaycastProjectile>(entity) ? world.GetComponent<RaycastProjectile>(entity).Range : 0.0f;
        const bm::float3 end = EndPoint(shot, transform.Forward(), range);
        if (!Step(tracer, transform, localToWorld.Value, shot.StartPoint, end, deltaTime)) ecb.DestroyEntity(entity);
    });
}

// Narrows the beam linearly with age and returns false when its lifetime is over. The first call
// stores the start time and full size, so the age counts from the beam's first update.
bool LazerShotVisualsSystem::Step(LazerShotVisuals& beam, bm::float4x4& postTransform, float elapsedTime, float shotLength) {
    if (!beam.HasInitialized) {
        beam.StartTime = elapsedTime;
        beam.StartingScale = bm::float3(beam.Width, beam.Width, shotLength);
        beam.HasInitialized = true;
    }
    // Leaves before the division when the lifetime is zero, negative or NaN; the matrix is then
    // untouched and the beam ends at once.
    if (!(beam.LifeTime > 0.0f)) return false;
    const float ratio = (elapsedTime - beam.StartTime) / beam.LifeTime;
    const float width = 1.0f - std::clamp(ratio, 0.0f, 1.0f);
    // Only x and y shrink, the length stays. A beam 0.2 wide, 0.05 s into a 0.2 s lifetime, has a
    // ratio of 0.25 and is drawn 0.15 wide.
    postTransform = glm::scale(bm::float4x4(1.0f), bm::float3(width * beam.StartingScale.x, width * beam.StartingScale.y, beam.StartingScale.z));
    return ratio < 1.0f;
}

void LazerShotVisualsSystem::OnCreate() {
    bm::World& world = GetWorld();
    beams_ = world.CreateQuery(
        bm::QueryDesc().WithAllRW<LazerShotVisuals, bm::LocalTransform, bm::PostTransformMatrix>().WithAll<RaycastVisualProjectile>());
    RequireForUpdate(beams_);
}

void LazerShotVisualsSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const float elapsedTime = static_cast<float>(Time().ElapsedTime);
    bm::EntityCommandBuffer& ecb = BeginSimulationBuffer(world);
    beams_.ForEach([&](bm::Entity entity, LazerShotVisuals& beam, bm::LocalTransform&, bm::PostTransformMatrix& post,
                       const RaycastVisualProjectile& shot) {
        // This has to run before Step, which sets HasInitialized; after it the hit visual would
        // never spawn.
        if (!beam.HasInitialized && shot.DidHit == 1 && world.Exists(beam.HitVisualsPrefab)) {
            const bm::Entity hit = ecb.Instantiate(beam.HitVisualsPrefab);
            ecb.SetComponent(hit, HitPose(shot));
        }
        if (!Step(beam, post.Value, elapsedTime, bm::math::distance(shot.StartPoint, shot.EndPoint))) ecb.DestroyEntity(entity);
    });
}

}  // namespace game
