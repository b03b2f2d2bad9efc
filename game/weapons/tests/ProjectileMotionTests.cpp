// Projectile flight and spawning: gravity, the stop on the first valid hit, the sweep only in the
// first prediction of a tick, the lifetime despawn, and one spawn per projectile event.
#include "game/weapons/PrefabWeapon.h"
#include "game/weapons/PrefabWeaponSimulationJob.h"
#include "game/weapons/ProjectileSimulationSystem.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/tests/ProjectileWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;
using bm::WorldFlags;

// Velocity is set directly, so Speed plays no part in the flight itself. The lifetime of 5 is what
// the despawn test counts towards.
PrefabProjectile Flying(float3 velocity, float gravity = -10.0f) {
    PrefabProjectile p;
    p.Speed = 10.0f;
    p.Gravity = gravity;
    p.MaxLifetime = 5.0f;
    p.Velocity = velocity;
    return p;
}

void ExpectNear(float3 actual, float3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// One tick lasts 0.1 s. Gravity first changes the vertical speed to -10 * 0.1 = -1, and the move
// uses that new speed: -1 * 0.1 = -0.1. Moving first would leave the height at 0 in this tick.
TEST(ProjectileMotion, GravityActsBeforeTheMove) {
    ProjectileWorld server(WorldFlags::Server);
    const Entity p = server.AddProjectile(float3(0.0f), Flying({10, 0, 0}));
    server.Tick<ProjectileSimulationSystem>();
    const PrefabProjectile& after = server.world.GetComponent<PrefabProjectile>(p);
    ExpectNear(after.Velocity, {10, -1, 0});
    ExpectNear(server.world.GetComponent<bm::LocalTransform>(p).Position, {1, -0.1f, 0});
    EXPECT_FLOAT_EQ(after.LifetimeCounter, 0.1f);
    EXPECT_EQ(after.HasHit, 0);
}

TEST(ProjectileMotion, StopsExactlyOnItsHitAndStaysThere) {
    ProjectileWorld server(WorldFlags::Server);
    // Flying along +x at 10 m/s without gravity, a wall face a quarter of the tick's 1 m ahead.
    const Entity wall = server.AddBody(ProjectileWorld::Box({0.5f, 4, 4}), {0.25f + 0.25f, 0, 0});
    const Entity p = server.AddProjectile(float3(0.0f), Flying({10, 0, 0}, 0.0f));
    server.Tick<ProjectileSimulationSystem>();
    const PrefabProjectile& hit = server.world.GetComponent<PrefabProjectile>(p);
    EXPECT_EQ(hit.HasHit, 1);
    EXPECT_EQ(hit.HitEntity, wall);
    ExpectNear(server.world.GetComponent<bm::LocalTransform>(p).Position, {0.25f, 0, 0});

    // A projectile that has hit keeps its place while its lifetime goes on counting, so the second
    // tick changes 0.1 to 0.2 and nothing else checked here.
    server.Tick<ProjectileSimulationSystem>();
    ExpectNear(server.world.GetComponent<bm::LocalTransform>(p).Position, {0.25f, 0, 0});
    EXPECT_FLOAT_EQ(server.world.GetComponent<PrefabProjectile>(p).LifetimeCounter, 0.2f);
}

// The same wall stands 0.25 m ahead in each case, within the 1 m of the tick, so the material and
// the ignore list alone decide whether the projectile stops.
TEST(ProjectileMotion, PassesThroughWhatItMayNotHit) {
    const struct {
        const char* name;
        bm::PhysicsMaterial material;
        bool ignored;
        bool stops;
    } cases[] = {
        {"solid", {}, false, true},
        {"the shooter, in its ignore list", {}, true, false},
        {"a trigger volume", {bm::CollisionResponsePolicy::RaiseTriggerEvents}, false, false},
        {"a collider that answers nothing", {bm::CollisionResponsePolicy::None}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileWorld server(WorldFlags::Server);
        const Entity body = server.AddBody(ProjectileWorld::Box({0.5f, 4, 4}, c.material), {0.5f, 0, 0});
        const Entity p = server.AddProjectile(float3(0.0f), Flying({10, 0, 0}, 0.0f));
        // The ignore list belongs to the projectile, so the same body may still stop others.
        if (c.ignored) server.world.GetBuffer<WeaponShotIgnoredEntity>(p).Add({body});
        server.Tick<ProjectileSimulationSystem>();
        EXPECT_EQ(server.world.GetComponent<PrefabProjectile>(p).HasHit, c.stops ? 1 : 0);
    }
}

TEST(ProjectileMotion, ReplayedTicksMoveWithoutSweeping) {
    ProjectileWorld client(WorldFlags::Client);
    client.AddBody(ProjectileWorld::Box({0.5f, 4, 4}), {0.5f, 0, 0});
    const Entity p = client.AddProjectile(float3(0.0f), Flying({10, 0, 0}, 0.0f));
    // Stands for the re-simulation of a tick that was predicted before. The position has to be
    // worked out again, but no new hit may be found: the projectile goes the full metre although
    // the wall is in its way.
    client.SetFirstPrediction(false);
    client.Tick<ProjectileSimulationSystem>();
    EXPECT_EQ(client.world.GetComponent<PrefabProjectile>(p).HasHit, 0);
    ExpectNear(client.world.GetComponent<bm::LocalTransform>(p).Position, {1, 0, 0});

    // The client's own shot that the server has not yet taken over moves once per new tick only.
    const Entity own = client.AddProjectile(float3(0, 5, 0), Flying({10, 0, 0}, 0.0f));
    client.world.AddComponent(own, bm::PredictedGhostSpawn{});
    // The replay is skipped for this entity. Moving it here as well would carry it forward once
    // for each re-simulation of the same tick.
    client.Tick<ProjectileSimulationSystem>();
    ExpectNear(client.world.GetComponent<bm::LocalTransform>(own).Position, {0, 5, 0});
    client.SetFirstPrediction(true);
    client.Tick<ProjectileSimulationSystem>();
    ExpectNear(client.world.GetComponent<bm::LocalTransform>(own).Position, {1, 5, 0});
}

TEST(ProjectileMotion, OnlyTheServerDespawnsAtTheLifetime) {
    for (const WorldFlags role : {WorldFlags::Server, WorldFlags::Client}) {
        // Ticks of one second make the count plain: after four the age is 4, below the limit of 5,
        // and the fifth reaches it.
        ProjectileWorld w(role, 1.0f);
        const Entity p = w.AddProjectile(float3(0.0f), Flying({0, 0, 1}, 0.0f));
        for (int tick = 1; tick <= 4; ++tick) w.Tick<ProjectileSimulationSystem>();
        EXPECT_FALSE(w.Despawning(p));
        w.Tick<ProjectileSimulationSystem>();
        EXPECT_EQ(w.Despawning(p), role == WorldFlags::Server);
        // Once despawning, a projectile is no longer simulated.
        const float age = w.world.GetComponent<PrefabProjectile>(p).LifetimeCounter;
        w.Tick<ProjectileSimulationSystem>();
        // The server's projectile keeps the age it had when the despawn began, while the client's
        // goes on from 5 to 6 because nothing ended it there.
        EXPECT_FLOAT_EQ(w.world.GetComponent<PrefabProjectile>(p).LifetimeCounter, role == WorldFlags::Server ? age : age + 1.0f);
    }
}

TEST(ProjectileMotion, NothingMovesWithoutAValidTick) {
    ProjectileWorld server(WorldFlags::Server);
    const Entity p = server.AddProjectile(float3(0.0f), Flying({10, 0, 0}));
    // Set after the projectile is in place, so that the invalid tick is the one thing holding it
    // still.
    server.world.GetSingletonRW<bm::NetworkTime>().ServerTick = bm::NetworkTick::Invalid();
    server.Tick<ProjectileSimulationSystem>();
    ExpectNear(server.world.GetComponent<bm::LocalTransform>(p).Position, {0, 0, 0});
}

// A projectile weapon with its template and three events of this tick.
struct Launcher {
    // Without withTemplate the prefab entity still exists and keeps its spawn id and buffers; it
    // just lacks the PrefabProjectile.
    explicit Launcher(ProjectileWorld& w, bool withTemplate = true) {
        bm::World& world = w.world;
        prefab = world.CreateEntity();
        world.AddComponent<bm::Prefab>(prefab);
        w.Place(prefab, float3(0.0f));
        if (withTemplate) {
            PrefabProjectile tuning;
            tuning.Speed = 20.0f;
            tuning.Gravity = -9.0f;
            tuning.MaxLifetime = 3.0f;
            tuning.VisualOffsetCorrectionDuration = 0.3f;
            world.AddComponent(prefab, tuning);
        }
        world.AddComponent(prefab, ProjectileSpawnId{});
        world.AddBuffer<WeaponShotIgnoredEntity>(prefab);
        world.AddComponent(prefab, DelayedDespawn{});
        // The despawn component is present but switched off, so a spawned copy starts out alive
        // and can be ended later by enabling it.
        world.SetEnabled<DelayedDespawn>(prefab, false);

        shooter = world.CreateEntity();
        weapon = world.CreateEntity();
        w.Place(weapon, float3(0.0f));
        world.AddComponent(weapon, PrefabWeapon{prefab});
        world.AddComponent(weapon, bm::GhostOwner{7});
        world.AddComponent<bm::Simulate>(weapon);
        // The weapon's list goes over to each projectile it fires, which is how a shot passes
        // through its own shooter.
        world.AddBuffer<WeaponShotIgnoredEntity>(weapon).Add({shooter});
        auto events = world.AddBuffer<WeaponProjectileEvent>(weapon);
        // Each event gives a velocity of direction times the template's speed, (0, 0, 20), and a
        // visual offset of visual minus simulated position, (0.5, 0, 0).
        for (uint32_t id = 41; id <= 43; ++id) {
            WeaponProjectileEvent e;
            e.ID = id;
            e.SimulationPosition = float3(0, 1, 0);
            e.VisualPosition = float3(0.5f, 1, 0);
            e.SimulationDirection = float3(0, 0, 1);
            events.Add(e);
        }
    }
    Entity prefab, shooter, weapon;
};

// The template has a ProjectileSpawnId too, but its Prefab tag keeps it out of the query, so an
// empty result means that nothing was spawned.
std::vector<Entity> Spawned(bm::World& world) {
    std::vector<Entity> out;
    world.CreateQuery(bm::QueryDesc().WithAll<ProjectileSpawnId>()).ForEach([&](Entity e, const ProjectileSpawnId&) { out.push_back(e); });
    return out;
}

TEST(ProjectileSpawning, OneProjectilePerEventFromTheNextUpdate) {
    for (const WorldFlags role : {WorldFlags::Server, WorldFlags::Client}) {
        SCOPED_TRACE(role == WorldFlags::Server ? "server" : "client");
        ProjectileWorld w(role);
        const Launcher launcher(w);
        bm::EntityCommandBuffer& ecb = w.world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
        // The job records its spawns in the command buffer and creates no entity itself. It has to
        // be complete before the playback, which is where the projectiles come into being.
        PrefabWeaponSimulationJob{role == WorldFlags::Server, &ecb}.Schedule(w.world).Complete();
        EXPECT_TRUE(Spawned(w.world).empty());
        w.PlayBackCommands();

        const std::vector<Entity> projectiles = Spawned(w.world);
        ASSERT_EQ(projectiles.size(), 3u);
        for (size_t i = 0; i < projectiles.size(); ++i) {
            const Entity p = projectiles[i];
            const ProjectileSpawnId id = w.world.GetComponent<ProjectileSpawnId>(p);
            // Relies on the query visiting the projectiles in the order of their events: 41, 42,
            // 43.
            EXPECT_TRUE(id.IsSame(ProjectileSpawnId{launcher.weapon, uint32_t(41 + i)}));
            const PrefabProjectile& projectile = w.world.GetComponent<PrefabProjectile>(p);
            ExpectNear(projectile.Velocity, {0, 0, 20});
            ExpectNear(projectile.VisualOffset, {0.5f, 0, 0});
            EXPECT_FLOAT_EQ(projectile.Gravity, -9.0f);
            EXPECT_EQ(projectile.LifetimeCounter, 0.0f);
            ExpectNear(w.world.GetComponent<bm::LocalTransform>(p).Position, {0, 1, 0});
            auto ignored = w.world.GetBuffer<WeaponShotIgnoredEntity>(p);
            ASSERT_EQ(ignored.Length(), 1);
            EXPECT_EQ(ignored[0].Entity, launcher.shooter);
            EXPECT_FALSE(w.world.IsEnabled<DelayedDespawn>(p));
            // The server's copy takes the weapon's owner id, while the client's predicted one must
            // carry Simulate.
            if (role == WorldFlags::Server) {
                EXPECT_EQ(w.world.GetComponent<bm::GhostOwner>(p).NetworkId, 7);
            } else {
                EXPECT_TRUE(w.world.HasComponent<bm::Simulate>(p));
            }
        }
    }
}

// The three events are still waiting on the weapon; the job must pass over them rather than spawn
// something that has no speed or lifetime.
TEST(ProjectileSpawning, ATemplateWithoutProjectileFiresNothing) {
    ProjectileWorld server(WorldFlags::Server);
    const Launcher launcher(server, false);
    bm::EntityCommandBuffer& ecb = server.world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    PrefabWeaponSimulationJob{true, &ecb}.Schedule(server.world).Complete();
    server.PlayBackCommands();
    EXPECT_TRUE(Spawned(server.world).empty());
}

// Two weapons can both be at shot 5, so the number alone does not identify a projectile, and one
// weapon fires many, so the weapon alone does not either.
TEST(ProjectileSpawnId, SameNeedsWeaponAndNumber) {
    const Entity w1{3, 1}, w2{4, 1};
    EXPECT_TRUE((ProjectileSpawnId{w1, 5}).IsSame({w1, 5}));
    EXPECT_FALSE((ProjectileSpawnId{w1, 5}).IsSame({w2, 5}));
    EXPECT_FALSE((ProjectileSpawnId{w1, 5}).IsSame({w1, 6}));
}

}  // namespace
}  // namespace game::testing
