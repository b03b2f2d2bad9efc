// Projectile flight: gravity, the hit sweep, ageing and the lifetime despawn.
#include "game/weapons/ProjectileSimulationSystem.h"

#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/common/DelayedDespawn.h"
#include "game/common/GameResources.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileHitUtilities.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

#include <vector>

namespace game {

// Advances projectiles by one predicted step and records what they strike, for later systems such
// as RocketSimulationSystem to act on. OnCreate selects projectiles whose DelayedDespawn is still
// disabled, so enabling it takes a projectile out of this system. OnUpdate works on chunks in
// parallel: each projectile in flight gains gravity, sweeps its path, moves and then ages. HasHit
// ends the motion but not the ageing.
void ProjectileSimulationSystem::OnCreate() {
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    projectiles_ = GetEntityQuery(bm::QueryDesc()
                                      .WithAll<bm::Simulate, WeaponShotIgnoredEntity>()
                                      .WithAllRW<PrefabProjectile, bm::LocalTransform>()
                                      .WithDisabledRW<DelayedDespawn>());
}

void ProjectileSimulationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
    if (!time.ServerTick.IsValid()) return;
    const bool isServer = bm::HasAny(world.Flags(), bm::WorldFlags::Server);
    const bool sweep = time.IsFirstTimeFullyPredictingTick;
    const float deltaTime = Time().DeltaTime;
    // Captured as a pointer, so the jobs share one collision world; Complete below keeps them
    // within this update.
    const bm::CollisionWorld* const collisionWorld = &world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    projectiles_
        .ScheduleParallelChunks([=](const bm::ChunkView& chunk) {
            // The client's own shots, not yet taken over by the server's copy, have no snapshot to
            // roll back to: replaying a tick would move them a second time.
            if (!sweep && chunk.Has<bm::PredictedGhostSpawn>()) return;
            // Local to the chunk's call, so parallel chunks never share it; the reserved storage
            // is reused from one projectile to the next.
            std::vector<bm::RaycastHit> hits;
            hits.reserve(ProjectileHitUtilities::kHitCapacity);
            const std::span<PrefabProjectile> projectiles = chunk.GetComponentsRW<PrefabProjectile>();
            const std::span<bm::LocalTransform> transforms = chunk.GetComponentsRW<bm::LocalTransform>();
            chunk.ForEachPassing([&](int i) {
                PrefabProjectile& projectile = projectiles[size_t(i)];
                bm::LocalTransform& transform = transforms[size_t(i)];
                if (projectile.HasHit == 0) {
                    // Velocity changes before the displacement is taken from it, so gravity
                    // already acts on this step: at Gravity -10 and a step of 0.1 s, a level shot
                    // drops 0.1 in its first step.
                    projectile.Velocity += bm::float3(0.0f, projectile.Gravity, 0.0f) * deltaTime;
                    bm::float3 displacement = projectile.Velocity * deltaTime;
                    // A re-prediction replays the flight but never finds a hit a second time.
                    if (sweep) {
                        const bm::DynamicBuffer<WeaponShotIgnoredEntity> ignored = chunk.GetBuffer<WeaponShotIgnoredEntity>(i);
                        bm::RaycastHit hit;
                        if (ProjectileHitUtilities::SweepClosestValidHit(*collisionWorld, transform.Position,
                                                                         transform.Position + displacement, ignored, hits,
                                                                         hit)) {
                            projectile.HasHit = 1;
                            projectile.HitEntity = hit.Entity;
                            // Fraction is the part of the path covered before the hit, so the
                            // projectile stops at the contact point: a displacement of 2 with
                            // Fraction 0.25 moves it 0.5.
                            displacement *= hit.Fraction;
                        }
                    }
                    transform.Position += displacement;
                }
                projectile.LifetimeCounter += deltaTime;
                // With MaxLifetime 1 and steps of 0.25 s the fourth step gets here. Clients age
                // their copies too but leave the despawn to the server.
                if (isServer && projectile.LifetimeCounter >= projectile.MaxLifetime) chunk.SetEnabled<DelayedDespawn>(i, true);
            });
        })
        .Complete();
}

}  // namespace game
