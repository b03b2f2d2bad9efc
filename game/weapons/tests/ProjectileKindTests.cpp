// What bullets, grenades and rockets do where their flight ends: damage on the server only,
// the radius falloff counted once per entity, the despawn, and rocket kill credit.
#include "game/player/OwningPlayer.h"
#include "game/player/PlayerScore.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ExplosionUtilities.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/ProjectileBullet.h"
#include "game/weapons/ProjectileBulletSimulationSystem.h"
#include "game/weapons/GrenadeSystem.h"
#include "game/weapons/Rocket.h"
#include "game/weapons/RocketSimulationSystem.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/tests/ProjectileWorld.h"

#include <gtest/gtest.h>

#include <limits>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;
using bm::WorldFlags;

// Health may fall below zero: 10 - 25 = -15. The second tick would bring it to -40 if the
// processed flag did not hold the bullet back. On a client neither health nor flag nor despawn
// changes.
TEST(ProjectileBullet, DamagesOnceOnTheServerOnly) {
    for (const WorldFlags role : {WorldFlags::Server, WorldFlags::Client}) {
        SCOPED_TRACE(role == WorldFlags::Server ? "server" : "client");
        ProjectileWorld w(role);
        const Entity target = w.AddBody(ProjectileWorld::Sphere(0.5f), {0, 0, 5}, 10.0f);
        w.world.GetComponentRW<Health>(target).IsShieldActivated = true;  // bullets ignore it
        // The projectile is created with its hit already recorded, so the bullet's reaction can be
        // checked without a flight or a sweep.
        const Entity bullet = w.AddHitProjectile({0, 0, 4.5f}, target);
        w.world.AddComponent(bullet, ProjectileBullet{25.0f});
        w.Tick<ProjectileBulletSimulationSystem>();
        w.Tick<ProjectileBulletSimulationSystem>();
        const bool server = role == WorldFlags::Server;
        EXPECT_FLOAT_EQ(w.HealthOf(target), server ? -15.0f : 10.0f);
        EXPECT_EQ(w.world.GetComponent<ProjectileBullet>(bullet).HasProcessedHitSimulation, server ? 1 : 0);
        EXPECT_EQ(w.Despawning(bullet), server);
    }
}

// The wall has no health to reduce, yet the bullet on it still ends. A recorded hit without an
// entity is marked as processed, so it is not looked at again, but starts no despawn.
TEST(ProjectileBullet, SceneryIsDespawnedOnAndAHitOnNothingIsMarkedOnce) {
    ProjectileWorld server(WorldFlags::Server);
    const Entity wall = server.AddBody(ProjectileWorld::Box({1, 1, 1}), {0, 0, 5});
    const Entity onWall = server.AddHitProjectile({0, 0, 4.5f}, wall);
    const Entity onNothing = server.AddHitProjectile({0, 0, 4.5f}, Entity::Null);
    server.world.AddComponent(onWall, ProjectileBullet{25.0f});
    server.world.AddComponent(onNothing, ProjectileBullet{25.0f});
    server.Tick<ProjectileBulletSimulationSystem>();
    EXPECT_TRUE(server.Despawning(onWall));
    EXPECT_FALSE(server.Despawning(onNothing));
    EXPECT_EQ(server.world.GetComponent<ProjectileBullet>(onNothing).HasProcessedHitSimulation, 1);
}

TEST(ExplosionFalloff, LinearToTheEdgeAndNothingWithoutRadius) {
    const struct {
        float distance, radius, damage;
    } cases[] = {
        {0.0f, 5.0f, 100.0f}, {2.5f, 5.0f, 50.0f}, {5.0f, 5.0f, 0.0f}, {7.0f, 5.0f, 0.0f},
        {-1.0f, 5.0f, 100.0f},  // inside the collider counts as the centre
        {0.0f, 0.0f, 0.0f},     // 0 / 0
        {1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "d " << c.distance << " R " << c.radius);
        // The damage is the maximum times 1 - distance / radius, held between zero and the
        // maximum: 100 * (1 - 2.5 / 5) = 50. A distance of -1 would give 120 without the upper
        // limit, and a radius of 0 has to be caught before the division.
        EXPECT_FLOAT_EQ(ExplosionUtilities::RadiusDamage(100.0f, c.distance, c.radius), c.damage);
    }
}

Grenade GrenadeOf(float direct, float maxRadius, float radius) {
    Grenade g;
    g.DirectHitDamage = direct;
    g.MaxRadiusDamage = maxRadius;
    g.DamageRadius = radius;
    return g;
}

// The surface distance is the centre distance minus the radius of 1. For the middle sphere that is
// 3.5 - 1 = 2.5, half of the 5 m radius, so it loses 50 of 200; the near one loses 100 and the one
// at the edge nothing. The direct damage of 30 reaches nobody, since the ground has no health.
TEST(GrenadeBurst, FallsOffWithTheDistanceOfEachCharacter) {
    ProjectileWorld server(WorldFlags::Server);
    const Entity ground = server.AddBody(ProjectileWorld::Box({20, 0.2f, 20}), {0, -0.1f, 0});
    // Unit spheres whose surfaces lie 0, 2.5 and 5 m from the burst at the origin.
    const Entity near = server.AddBody(ProjectileWorld::Sphere(1.0f), {1.0f, 0, 0}, 200.0f);
    const Entity mid = server.AddBody(ProjectileWorld::Sphere(1.0f), {-3.5f, 0, 0}, 200.0f);
    const Entity edge = server.AddBody(ProjectileWorld::Sphere(1.0f), {0, 0, 6.0f}, 200.0f);
    const Entity grenade = server.AddHitProjectile({0, 0, 0}, ground);
    server.world.AddComponent(grenade, GrenadeOf(30.0f, 100.0f, 5.0f));
    server.Tick<GrenadeSystem>();
    // The tolerance leaves room for the small error of a distance query between colliders.
    EXPECT_NEAR(server.HealthOf(near), 100.0f, 0.05f);
    EXPECT_NEAR(server.HealthOf(mid), 150.0f, 0.05f);
    EXPECT_NEAR(server.HealthOf(edge), 200.0f, 0.05f);
    EXPECT_TRUE(server.Despawning(grenade));
    // A second tick must not burst the grenade again while it waits to despawn.
    server.Tick<GrenadeSystem>();
    EXPECT_NEAR(server.HealthOf(near), 100.0f, 0.05f);
}

// With a radius of 0 the 100 points of radius damage drop out even for a target touching the
// burst, leaving the direct hit: 100 - 30 = 70. A client leaves the grenade unmarked as well as
// the health alone.
TEST(GrenadeBurst, DirectHitWithoutRadiusAndNothingOnAClient) {
    for (const WorldFlags role : {WorldFlags::Server, WorldFlags::Client}) {
        ProjectileWorld w(role);
        const Entity target = w.AddBody(ProjectileWorld::Sphere(1.0f), {1.0f, 0, 0}, 100.0f);
        const Entity grenade = w.AddHitProjectile({0, 0, 0}, target);
        w.world.AddComponent(grenade, GrenadeOf(30.0f, 100.0f, 0.0f));
        w.Tick<GrenadeSystem>();
        EXPECT_FLOAT_EQ(w.HealthOf(target), role == WorldFlags::Server ? 70.0f : 100.0f);
        EXPECT_EQ(w.world.GetComponent<Grenade>(grenade).HasProcessedHitSimulation, role == WorldFlags::Server ? 1 : 0);
    }
}

// All three parts lie within the 5 m radius, so a query that reports colliders by part returns the
// same character several times. The falloff must use the nearest part: 2.3 - 0.3 = 2 m gives 100 *
// (1 - 2 / 5) = 60.
TEST(GrenadeBurst, ACompoundCharacterTakesOneShare) {
    ProjectileWorld server(WorldFlags::Server);
    std::vector<bm::Collider::Child> parts;
    for (const float y : {0.0f, 0.8f, 1.6f})
        parts.push_back({ProjectileWorld::Sphere(0.3f), bm::BodyTransform{glm::quat(1, 0, 0, 0), float3(0, y, 0)}});
    const Entity character = server.AddBody(bm::Collider::CreateCompound(std::move(parts)), {0, 0, 2.3f}, 100.0f);
    // A grenade that hit no entity still bursts, unlike a bullet, which has nothing to do without
    // a target.
    const Entity grenade = server.AddHitProjectile({0, 0, 0}, Entity::Null);
    server.world.AddComponent(grenade, GrenadeOf(0.0f, 100.0f, 5.0f));
    server.Tick<GrenadeSystem>();
    // The nearest part's surface is 2 m away: 60 once, not once per part.
    EXPECT_NEAR(server.HealthOf(character), 40.0f, 0.05f);
}

// Two players' characters: the shooter holding the launcher and a target, 1 m from the blast.
struct Duel {
    // Credit is traced from the rocket's spawn id to the launcher, from its WeaponOwner to the
    // shooter's character, and from there to the player's name. The shooter stands 20 m away,
    // outside the 5 m blast. The world is held by reference, so the ProjectileWorld must outlive
    // the duel.
    explicit Duel(ProjectileWorld& w) : world(w.world) {
        shooter = AddCharacter(w, "Shooter", {20, 0, 0});
        target = AddCharacter(w, "Target", {1.5f, 0, 0});
        launcher = world.CreateEntity();
        world.AddComponent(launcher, WeaponOwner{shooter});
    }
    // The name sits on a separate player entity, while health and score sit on the character,
    // which points back through OwningPlayer.
    Entity AddCharacter(ProjectileWorld& w, const char* name, float3 at) {
        const Entity player = world.CreateEntity();
        ThirdPersonPlayer p;
        p.PlayerName = name;
        world.AddComponent(player, p);
        const Entity character = w.AddBody(ProjectileWorld::Sphere(0.5f), at, 100.0f);
        world.AddComponent(character, OwningPlayer{player});
        world.AddComponent(character, PlayerScore{});
        return character;
    }
    // Places a rocket that has already hit. The spawn id ties it to the launcher; a radiusDamage
    // of 0 switches the blast off and leaves the direct hit.
    Entity Fire(ProjectileWorld& w, Entity hit, float3 at, float direct, float radiusDamage) {
        const Entity rocket = w.AddHitProjectile(at, hit);
        w.world.SetComponent(rocket, ProjectileSpawnId{launcher, 1});
        Rocket r;
        r.DirectHitDamage = direct;
        r.MaxRadiusDamage = radiusDamage;
        r.DamageRadius = 5.0f;
        w.world.AddComponent(rocket, r);
        return rocket;
    }
    const PlayerScore& Score(Entity e) const { return world.GetComponent<PlayerScore>(e); }

    bm::World& world;
    Entity shooter, target, launcher;
};

// The direct hit alone kills: 100 - 150 = -50. The blast at the target's surface then takes nearly
// 100 more from a character that is already dead, and must not count a second kill.
TEST(RocketExplosion, CreditsOneKillAcrossBothPasses) {
    ProjectileWorld server(WorldFlags::Server);
    Duel duel(server);
    const Entity rocket = duel.Fire(server, duel.target, {1.0f, 0, 0}, 150.0f, 100.0f);
    server.Tick<RocketSimulationSystem>();
    EXPECT_LT(server.HealthOf(duel.target), -50.0f - 90.0f);  // both passes hurt it
    // This flag marks the death as claimed, which is what keeps the second pass and later rockets
    // from crediting it again.
    EXPECT_TRUE(server.world.GetComponent<Health>(duel.target).PlayerDataSent);
    EXPECT_TRUE(server.world.GetComponent<Health>(duel.target).IsRecieveDamage);
    EXPECT_EQ(duel.Score(duel.shooter).Kills, 1);
    EXPECT_EQ(duel.Score(duel.shooter).GrenadeKills, 1);
    EXPECT_EQ(duel.Score(duel.shooter).KilledPlayer, "Target");
    EXPECT_EQ(duel.Score(duel.target).KilledBy, "Shooter");
    EXPECT_TRUE(server.Despawning(rocket));
    // The rocket is not destroyed at once; its despawn timer starts from the system's delay.
    EXPECT_FLOAT_EQ(server.world.GetComponent<DelayedDespawn>(rocket).Timer, RocketSimulationSystem::kDespawnDelay);
}

// In the three server cases the damage lands in full, 100 - 150 = -50, so it is the credit that is
// withheld and not the hit. A shield likewise blocks the credit but not the damage.
TEST(RocketExplosion, CreditsNobodyWhenTheDeathIsNotTheShootersToClaim) {
    const struct {
        const char* name;
        bool shield;
        bool selfHit;
        bool weaponGone;
        bool onClient;
    } cases[] = {
        {"through a shield", true, false, false, false},
        {"a self-kill", false, true, false, false},
        {"after the shooter swapped weapons", false, false, true, false},
        {"on a client", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileWorld w(c.onClient ? WorldFlags::Client : WorldFlags::Server);
        Duel duel(w);
        const Entity victim = c.selfHit ? duel.shooter : duel.target;
        // Half a metre off the centre is the surface of the character's sphere.
        const float3 at = w.world.GetComponent<bm::LocalTransform>(victim).Position - float3(0.5f, 0, 0);
        w.world.GetComponentRW<Health>(victim).IsShieldActivated = c.shield;
        duel.Fire(w, victim, at, 150.0f, 0.0f);
        // With the launcher gone, the spawn id no longer leads to an owner, so there is nobody to
        // credit.
        if (c.weaponGone) w.world.DestroyEntity(duel.launcher);
        w.Tick<RocketSimulationSystem>();
        EXPECT_FLOAT_EQ(w.HealthOf(victim), c.onClient ? 100.0f : -50.0f);
        EXPECT_EQ(duel.Score(duel.shooter).Kills, 0);
        EXPECT_EQ(duel.Score(duel.shooter).GrenadeKills, 0);
        const bool claimed = c.selfHit;  // the shooter's own death is recorded, with no kill
        EXPECT_EQ(w.world.GetComponent<Health>(victim).PlayerDataSent, claimed);
        if (c.selfHit) {
            EXPECT_EQ(duel.Score(duel.shooter).KilledBy, "Shooter");
        }
    }
}

// The credit depends on finding a dead character whose death is unclaimed, not on this rocket
// taking the last health. Here health is -5 before the blast, no direct hit is recorded, and the
// radius damage alone brings the kill.
TEST(RocketExplosion, AnUncreditedDeathGoesToTheNextRocket) {
    ProjectileWorld server(WorldFlags::Server);
    Duel duel(server);
    server.world.GetComponentRW<Health>(duel.target).CurrentHealth = -5.0f;  // a bullet's work
    duel.Fire(server, Entity::Null, {1.0f, 0, 0}, 0.0f, 10.0f);
    server.Tick<RocketSimulationSystem>();
    EXPECT_EQ(duel.Score(duel.shooter).Kills, 1);
}

}  // namespace
}  // namespace game::testing
