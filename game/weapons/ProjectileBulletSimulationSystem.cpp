// Bullet hits: damage without shield, death or credit rules, then the despawn.
#include "game/weapons/ProjectileBulletSimulationSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/net/GhostComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/common/DelayedDespawn.h"
#include "game/common/GameResources.h"
#include "game/player/Health.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileBullet.h"

namespace game {

// Turns a bullet's recorded hit into a single health loss on the server. The query selects
// simulated bullets whose DelayedDespawn is disabled, and OnUpdate reads HasHit and HitEntity from
// PrefabProjectile after ProjectileSimulationSystem has run. Enabling the despawn takes the bullet
// out of the query, and HasProcessedHitSimulation guards the bullets that stay in it.
void ProjectileBulletSimulationSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    bullets_ = GetEntityQuery(bm::QueryDesc()
                                  .WithAll<bm::Simulate, PrefabProjectile>()
                                  .WithAllRW<ProjectileBullet>()
                                  .WithDisabledRW<DelayedDespawn>());
}

void ProjectileBulletSimulationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const bool isServer = bm::HasAny(world.Flags(), bm::WorldFlags::Server);
    // Clients leave before any lookup is made, so their Health is not changed here.
    if (!isServer) return;
    const auto healthLookup = bm::GetComponentLookup<Health>(world);
    const auto despawnLookup = bm::GetComponentLookup<DelayedDespawn>(world);
    bullets_
        .Schedule([healthLookup, despawnLookup](bm::Entity bullet, ProjectileBullet& projectileBullet,
                                                 const PrefabProjectile& projectile) {
            if (projectileBullet.HasProcessedHitSimulation != 0 || projectile.HasHit != 1) return;
            // The target may have no Health; the bullet is then still used up, without dealing
            // damage.
            if (healthLookup.HasComponent(projectile.HitEntity))
                healthLookup.GetRW(projectile.HitEntity).CurrentHealth -= projectileBullet.Damage;
            // With a null hit entity the despawn stays disabled and the bullet keeps matching the
            // query, which is why the flag below is set regardless.
            if (!projectile.HitEntity.IsNull()) despawnLookup.SetEnabled(bullet, true);
            projectileBullet.HasProcessedHitSimulation = 1;
        })
        .Complete();
}

}  // namespace game
