// Grenade bursts on the server.
#include "game/weapons/GrenadeSystem.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/common/DelayedDespawn.h"
#include "game/common/GameResources.h"
#include "game/player/Health.h"
#include "game/weapons/ExplosionUtilities.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/PrefabProjectile.h"

#include <vector>

namespace game {

// Resolves a grenade's hit into health loss on the server, once per grenade. The query keeps only
// simulated grenades whose DelayedDespawn is still disabled, and OnUpdate reads the hit state from
// their PrefabProjectile after ProjectileSimulationSystem has run. Direct damage comes first, then
// the radius damage, then the despawn is enabled, all within one job that is completed before the
// update returns.
void GrenadeSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    grenades_ = GetEntityQuery(bm::QueryDesc()
                                   .WithAll<bm::Simulate, PrefabProjectile>()
                                   .WithAllRW<Grenade, bm::LocalTransform>()
                                   .WithDisabledRW<DelayedDespawn>());
}

void GrenadeSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // The system is declared for clients too, but leaves here so that only the server changes
    // Health.
    if (!bm::HasAny(world.Flags(), bm::WorldFlags::Server)) return;
    const auto healthLookup = bm::GetComponentLookup<Health>(world);
    const auto despawnLookup = bm::GetComponentLookup<DelayedDespawn>(world);
    const bm::CollisionWorld* const collisionWorld = &world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    // Captured by reference and reused from grenade to grenade, so the job must not run on several
    // workers at once, and Complete must return before these locals go out of scope.
    std::vector<bm::DistanceHit> hits;
    std::vector<ExplosionTarget> targets;
    grenades_
        .Schedule([&, healthLookup, despawnLookup, collisionWorld](bm::Entity entity, Grenade& grenade,
                                                                   const bm::LocalTransform& transform,
                                                                   const PrefabProjectile& projectile) {
            if (grenade.HasProcessedHitSimulation != 0 || projectile.HasHit != 1) return;
            // A hit on something without Health skips the direct damage, but the burst below still
            // happens.
            if (healthLookup.HasComponent(projectile.HitEntity))
                healthLookup.GetRW(projectile.HitEntity).CurrentHealth -= grenade.DirectHitDamage;
            ExplosionUtilities::CollectTargets(*collisionWorld, transform.Position, grenade.DamageRadius, hits, targets);
            for (const ExplosionTarget& target : targets) {
                if (!healthLookup.HasComponent(target.Entity)) continue;
                // The entity hit directly can be among the targets as well and then pays twice:
                // with 20 direct damage, 50 radius damage and a distance of 0 it loses 70. Another
                // target at 2.5 of a radius of 5 loses 25.
                healthLookup.GetRW(target.Entity).CurrentHealth -=
                    ExplosionUtilities::RadiusDamage(grenade.MaxRadiusDamage, target.Distance, grenade.DamageRadius);
            }
            // A hit with a null entity leaves the despawn disabled; the flag below is set in
            // either case, so the damage is not dealt again next tick.
            if (!projectile.HitEntity.IsNull()) despawnLookup.SetEnabled(entity, true);
            grenade.HasProcessedHitSimulation = 1;
        })
        .Complete();
}

}  // namespace game
