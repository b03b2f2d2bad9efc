// Rocket explosions on the server, with their kill credit.
#include "game/weapons/RocketSimulationSystem.h"

#include "engine/ecs/Transforms.h"
#include "engine/net/GhostComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/common/DelayedDespawn.h"
#include "game/common/GameResources.h"
#include "game/weapons/ExplosionUtilities.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileSpawnId.h"
#include "game/weapons/Rocket.h"

#include <vector>

namespace game {

namespace {

// Turns the hit that ProjectileSimulationSystem recorded into damage, kill credit and a timed
// despawn, once per rocket and only in server worlds. OnUpdate damages the struck entity first,
// then the targets found within the blast radius. Both go through Damage, which changes a copy of
// Health and calls UpdatePlayerScores for a death not yet credited. OnUpdate must store each copy
// before it reads the same entity's Health again, or the damage and the credit mark would be lost.
constexpr float kDamageReceivedSeconds = 0.25f;

// Applies `damage` to the copy `health` and credits the death it causes, once.
void Damage(const RocketSimulationSystem::ScoreLookups& lookups, bm::Entity weapon, bm::Entity target, Health& health,
            float damage) {
    // Not clamped here: 100 health hit for 60 and then 50 goes to 40 and then to -10.
    health.CurrentHealth -= damage;
    // A shield holds back the credit, not the damage. UpdatePlayerScores sets PlayerDataSent only
    // when it succeeds, so a credited death is not counted again, while a failed credit is tried
    // again at the next damage.
    if (!health.IsShieldActivated && health.IsDead() && !health.PlayerDataSent)
        RocketSimulationSystem::UpdatePlayerScores(lookups, weapon, target, health);
    health.IsRecieveDamage = true;
    health.DamageStartTime = kDamageReceivedSeconds;
}

}  // namespace

// The query needs DelayedDespawn disabled, so a rocket leaves it once its despawn has started,
// whether by explosion or by age.
void RocketSimulationSystem::OnCreate() {
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    rockets_ = GetEntityQuery(bm::QueryDesc()
                                  .WithAll<bm::Simulate, PrefabProjectile>()
                                  .WithAllRW<Rocket, bm::LocalTransform, ProjectileSpawnId>()
                                  .WithDisabledRW<DelayedDespawn>());
}

// Reads every link into local copies before the first write, so an early return leaves no
// half-credited kill.
void RocketSimulationSystem::UpdatePlayerScores(const ScoreLookups& lookups, bm::Entity weaponEntity, bm::Entity hitEntity,
                                                Health& health) {
    WeaponOwner owner;
    if (!lookups.WeaponOwners.TryGetComponent(weaponEntity, owner)) return;
    const bm::Entity killer = owner.Entity;
    PlayerScore killerScore, victimScore;
    OwningPlayer killerOwner, victimOwner;
    if (!lookups.Scores.TryGetComponent(killer, killerScore) || !lookups.Scores.TryGetComponent(hitEntity, victimScore) ||
        !lookups.OwningPlayers.TryGetComponent(killer, killerOwner) ||
        !lookups.OwningPlayers.TryGetComponent(hitEntity, victimOwner))
        return;
    // Scores sit on the characters, but names sit on the player entities that OwningPlayer points
    // to, hence the second hop.
    ThirdPersonPlayer killerPlayer, victimPlayer;
    if (!lookups.Players.TryGetComponent(killerOwner.Entity, killerPlayer) ||
        !lookups.Players.TryGetComponent(victimOwner.Entity, victimPlayer))
        return;
    victimScore.KilledBy = killerPlayer.PlayerName;
    killerScore.Kills += 1;
    killerScore.GrenadeKills += 1;
    killerScore.KilledPlayer = victimPlayer.PlayerName;
    killerScore.KilledBy = killerPlayer.PlayerName;
    // Killer first, then victim: caught in their own blast, the victim's copy wins and the
    // shooter gains no kill.
    lookups.Scores.Set(killer, killerScore);
    lookups.Scores.Set(hitEntity, victimScore);
    // Marks only the caller's copy; it reaches the entity when OnUpdate stores that copy.
    health.PlayerDataSent = true;
}

void RocketSimulationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // The system is declared for clients too, but there it ends here, so a client never predicts
    // explosion damage.
    if (!bm::HasAny(world.Flags(), bm::WorldFlags::Server)) return;
    const auto healthLookup = bm::GetComponentLookup<Health>(world);
    const auto despawnLookup = bm::GetComponentLookup<DelayedDespawn>(world);
    const ScoreLookups lookups{bm::GetComponentLookup<WeaponOwner>(world, true), bm::GetComponentLookup<PlayerScore>(world),
                               bm::GetComponentLookup<OwningPlayer>(world, true),
                               bm::GetComponentLookup<ThirdPersonPlayer>(world, true)};
    const bm::CollisionWorld* const collisionWorld = &world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    // Scratch lists shared by all rockets of the update and captured by reference, so the job must
    // finish before this method returns.
    std::vector<bm::DistanceHit> hits;
    std::vector<ExplosionTarget> targets;
    rockets_
        .Schedule([&, healthLookup, despawnLookup, collisionWorld](bm::Entity entity, Rocket& rocket,
                                                                   const bm::LocalTransform& transform,
                                                                   const ProjectileSpawnId& spawnId,
                                                                   const PrefabProjectile& projectile) {
            if (rocket.HasProcessedHitSimulation != 0 || projectile.HasHit != 1) return;
            const bm::Entity weapon = spawnId.WeaponEntity;
            Health health;
            if (healthLookup.TryGetComponent(projectile.HitEntity, health)) {
                Damage(lookups, weapon, projectile.HitEntity, health, rocket.DirectHitDamage);
                healthLookup.Set(projectile.HitEntity, health);
            }
            // The flight was cut short at the contact point, so this position is the centre of the
            // blast. A struck entity that is also among the targets takes direct and radius
            // damage.
            ExplosionUtilities::CollectTargets(*collisionWorld, transform.Position, rocket.DamageRadius, hits, targets);
            for (const ExplosionTarget& target : targets) {
                // A fresh copy, so the direct hit's damage and credit are already in it.
                if (!healthLookup.TryGetComponent(target.Entity, health)) continue;
                Damage(lookups, weapon, target.Entity, health,
                       ExplosionUtilities::RadiusDamage(rocket.MaxRadiusDamage, target.Distance, rocket.DamageRadius));
                healthLookup.Set(target.Entity, health);
            }
            // A hit without an entity starts no despawn here; ProjectileSimulationSystem goes on
            // ageing the stopped rocket and ends it at MaxLifetime.
            if (!projectile.HitEntity.IsNull()) {
                DelayedDespawn& despawn = despawnLookup.GetRW(entity);
                despawn.Timer = kDespawnDelay;
                despawnLookup.SetEnabled(entity, true);
            }
            // Needed besides the despawn: a rocket that hit a null entity stays in the query and
            // would otherwise explode again every tick.
            rocket.HasProcessedHitSimulation = 1;
        })
        .Complete();
}

}  // namespace game
