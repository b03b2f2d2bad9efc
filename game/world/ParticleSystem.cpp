// Spawner bursts and particle ageing, recorded into the begin-simulation command buffer.
#include "game/world/ParticleSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/math/MathConstants.h"
#include "game/world/Particle.h"
#include "game/world/ParticleSpawner.h"
#include "game/world/ParticleSpawnerParent.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Turns each spawner into a burst of particle entities, then moves, shrinks and retires the
// existing particles. OnUpdate chains the ageing job behind the spawning job and waits for both.
// Both record creations and removals through one parallel writer, with the chunk index as sort
// key, so new particles exist only once that buffer is played back and are first aged in a later
// update.
float Between(const glm::vec2& minMax, float draw) { return minMax.x + (minMax.y - minMax.x) * draw; }

}  // namespace

void ParticleSystem::OnCreate() {
    bm::World& world = GetWorld();
    // The system creates the singleton that it requires itself; the second requirement ensures
    // that OnUpdate finds the command buffer singleton it reads.
    world.AddComponent(world.CreateEntity(), Singleton{});
    RequireForUpdate<Singleton>();
    RequireForUpdate<bm::BeginSimulationEntityCommandBufferSystem::Singleton>();
    // Even an unparented spawner needs a ParticleSpawnerParent, with a null entity, to be matched.
    spawners_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::LocalTransform, ParticleSpawner, ParticleSpawnerParent>());
    particles_ = GetEntityQuery(bm::QueryDesc().WithAllRW<Particle, bm::LocalTransform>());
}

void ParticleSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    const bm::EntityCommandBuffer::ParallelWriter writer = ecb.AsParallelWriter();
    const float deltaTime = Time().DeltaTime;

    const bm::JobHandle spawned = spawners_.Schedule(
        [writer](bm::Entity spawnerEntity, const bm::LocalTransform& pose, const ParticleSpawner& spawner,
                 const ParticleSpawnerParent& parent, bm::ChunkIndexInQuery chunk) {
            // Seeded by the chunk, not the entity: spawners sharing a chunk burst alike.
            bm::Random random = bm::Random::CreateFromIndex(static_cast<uint32_t>(chunk.Value));
            // A count of zero or less makes no particles, yet the spawner is still destroyed
            // below.
            for (int i = 0; i < spawner.ParticleCount; ++i) {
                const bm::Entity particle = writer.Instantiate(chunk.Value, spawner.ParticlePrefab);
                if (!parent.ParentEntity.IsNull()) {
                    writer.AddComponent(chunk.Value, particle, bm::Parent{parent.ParentEntity});
                    // A child's transform is relative to its parent, so a zero position starts the
                    // particle at the parent's origin.
                    writer.SetComponent(chunk.Value, particle, bm::LocalTransform{bm::float3(0.0f), pose.Rotation, 1.0f});
                } else {
                    writer.SetComponent(chunk.Value, particle, bm::LocalTransform{pose.Position, pose.Rotation, 1.0f});
                }
                // The draws keep a fixed order; reordering them would change every burst for the
                // same seed.
                const float lifetime = random.NextFloat();
                const float directionZ = random.NextFloat();
                const float directionAngle = random.NextFloat();
                const float speed = random.NextFloat();
                const float scale = random.NextFloat();
                // A uniform z with a uniform angle spreads directions evenly over the sphere. A
                // draw of 0.75 gives z = 0.5 and r = 0.866.
                const float z = 2.0f * directionZ - 1.0f;
                const float r = std::sqrt(std::max(1.0f - z * z, 0.0f));
                const float phi = 2.0f * bm::math::PI * directionAngle;
                const bm::float3 direction(r * std::cos(phi), r * std::sin(phi), z);
                Particle value;
                value.Lifetime = Between(spawner.ParticleLifetimeMinMax, lifetime);
                value.Velocity = direction * Between(spawner.ParticleSpeedMinMax, speed);
                value.StartingScale = Between(spawner.ParticleScaleMinMax, scale);
                value.CurrentLifetime = 0.0f;
                writer.SetComponent(chunk.Value, particle, value);
            }
            writer.DestroyEntity(chunk.Value, spawnerEntity);
        });

    particles_
        .ScheduleParallel(
            [writer, deltaTime](bm::Entity entity, Particle& particle, bm::LocalTransform& transform, bm::ChunkIndexInQuery chunk) {
                // Checked before the division below, so a lifetime of zero never divides.
                if (particle.CurrentLifetime >= particle.Lifetime) {
                    writer.DestroyEntity(chunk.Value, entity);
                    return;
                }
                transform.Position += particle.Velocity * deltaTime;
                // Uses the age before this step is added, so the first update shows the full
                // starting scale. At age 1 of 2, t is 0.5 and the scale is halved.
                const float t = std::clamp(particle.CurrentLifetime / particle.Lifetime, 0.0f, 1.0f);
                transform.Scale = particle.StartingScale * (1.0f - t);
                particle.CurrentLifetime += deltaTime;
            },
            spawned)
        .Complete();
}

}  // namespace game
