// Tracer flight and stretch (instant hits, overshooting short shots, misses with a range) and
// beam narrowing, plus the whole tracer and beam lifecycles in a client world.
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastVisualProjectile.h"
#include "game/weapons/ShotVisuals.h"
#include "game/weapons/client/ShotVisualsSystems.h"
#include "game/world/ParticleSpawnerParent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// Tests tracers and beams at two levels. The static Step and EndPoint functions are fed plain
// values to pin down their arithmetic, then whole client worlds are stepped to check when entities
// appear and disappear. Removals and spawned flashes go through a command buffer, so the world
// tests see them one update after the system asked for them. This helper reads a tracer's stretch
// as the length of the matrix's z column, the axis the tracer flies along.
float StretchOf(const bm::float4x4& m) { return glm::length(glm::vec3(m[2])); }

TEST(BulletShotVisualsTest, StretchFollowsDistanceUpToItsBoundsAndShrinksOnOvershoot) {
    struct Case {
        const char* name;
        float speed, stretchFromSpeed, maxStretch, shotLength, deltaTime;
        bool instant;
        float expectStretch, expectDistance;
        bool expectFlying;
    };
    // The stretch is the smallest of the distance flown, Speed × StretchFromSpeed and MaxStretch,
    // and is scaled down once the tracer has passed the end. An instant hit covers the full 7
    // units in one update and takes the bound of 1. The last case has zero length and zero time,
    // where the ratio of length to distance would be 0 / 0.
    const Case cases[] = {
        // 10 × 0.05 = 0.5 flown, below both bounds: the stretch is the distance flown.
        {"short of both bounds", 10.0f, 1.0f, 1.0f, 50.0f, 0.05f, false, 0.5f, 0.5f, true},
        // 2 flown: the bound 1 (MaxStretch) wins.
        {"max stretch bound", 10.0f, 1.0f, 1.0f, 50.0f, 0.2f, false, 1.0f, 2.0f, true},
        // Speed × StretchFromSpeed = 0.3 is the smaller bound.
        {"speed bound", 10.0f, 0.03f, 1.0f, 50.0f, 0.2f, false, 0.3f, 2.0f, true},
        // A 0.25 shot overshot to 0.5 in its first update: stretch 0.5 × (0.25 / 0.5).
        {"overshooting short shot", 10.0f, 1.0f, 1.0f, 0.25f, 0.05f, false, 0.25f, 0.5f, false},
        {"instant hit", 10.0f, 1.0f, 1.0f, 7.0f, 0.05f, true, 1.0f, 7.0f, false},
        {"zero-length shot", 10.0f, 1.0f, 1.0f, 0.0f, 0.0f, false, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BulletShotVisuals tracer;
        tracer.Speed = c.speed;
        tracer.StretchFromSpeed = c.stretchFromSpeed;
        tracer.MaxStretch = c.maxStretch;
        tracer.InstantHit = c.instant;
        bm::LocalTransform transform;  // at the muzzle (origin) facing +z
        bm::float4x4 matrix(1.0f);
        // Step works only on its arguments, so each case is a tracer's first update and needs no
        // world.
        const bool flying = BulletShotVisualsSystem::Step(tracer, transform, matrix, bm::float3(0.0f),
                                                          bm::float3(0.0f, 0.0f, c.shotLength), c.deltaTime);
        EXPECT_EQ(flying, c.expectFlying);
        EXPECT_NEAR(StretchOf(matrix), c.expectStretch, 1e-5f);
        // The distance keeps its overshoot, 0.5 for the 0.25 shot, while the drawn position
        // checked below is held at the end point.
        EXPECT_NEAR(tracer.DistanceTraveled, c.expectDistance, 1e-5f);
        // A division by the zero distance, or normalizing a zero direction, would show up here as
        // NaN.
        EXPECT_FALSE(std::isnan(matrix[3].z));
        if (!flying) {
            EXPECT_NEAR(matrix[3].z, c.shotLength, 1e-5f);
        }
        EXPECT_NEAR(glm::length(glm::vec3(matrix[0])), 1.0f, 1e-5f);  // width keeps the tracer's own scale
    }
}

TEST(BulletShotVisualsTest, AMissFliesToItsRangeAlongTheShotNotToTheWorldOrigin) {
    RaycastVisualProjectile miss;
    miss.DidHit = 0;
    miss.StartPoint = {5.0f, 1.0f, 5.0f};
    // A miss carries no usable end point. Were this one used, the tracer would fly to the world
    // origin; instead the end is start + heading × range, so x is 5 + 1 × 100 = 105 and z stays 5.
    miss.EndPoint = {0.0f, 0.0f, 0.0f};
    const bm::float3 end = BulletShotVisualsSystem::EndPoint(miss, {1.0f, 0.0f, 0.0f}, 100.0f);
    EXPECT_NEAR(end.x, 105.0f, 1e-4f);
    EXPECT_NEAR(end.z, 5.0f, 1e-4f);
    RaycastVisualProjectile hit = miss;
    hit.DidHit = 1;
    hit.EndPoint = {9.0f, 1.0f, 5.0f};
    // For a hit the recorded end point comes back unchanged, and neither heading nor range plays a
    // part.
    EXPECT_EQ(BulletShotVisualsSystem::EndPoint(hit, {1.0f, 0.0f, 0.0f}, 100.0f), hit.EndPoint);
}

TEST(LazerShotVisualsTest, BeamNarrowsOverItsLifetimeAndKeepsItsLength) {
    LazerShotVisuals beam;
    bm::float4x4 post(1.0f);
    // The first call stores its time, 3.0, and the length 12 in the beam. Later calls measure age
    // from that time, so the width at 3.5 is 1 − 0.5 / 1 = 0.5 and reaches 0 at 4.0, when the call
    // returns false.
    EXPECT_TRUE(LazerShotVisualsSystem::Step(beam, post, 3.0f, 12.0f));
    EXPECT_EQ(post[0].x, 1.0f);
    EXPECT_EQ(post[2].z, 12.0f);
    EXPECT_TRUE(LazerShotVisualsSystem::Step(beam, post, 3.5f, 99.0f));
    EXPECT_NEAR(post[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(post[1].y, 0.5f, 1e-6f);
    EXPECT_EQ(post[2].z, 12.0f);  // the length taken at the first update
    EXPECT_FALSE(LazerShotVisualsSystem::Step(beam, post, 4.0f, 12.0f));
    EXPECT_EQ(post[0].x, 0.0f);

    // With a lifetime of zero the age cannot be divided by it. The beam counts as initialized and
    // finished in the same call, and its matrix is left alone.
    LazerShotVisuals instant;
    instant.LifeTime = 0.0f;
    // Starts at 2 rather than identity, so that even writing a full width of 1 would be noticed.
    bm::float4x4 untouched(2.0f);
    EXPECT_FALSE(LazerShotVisualsSystem::Step(instant, untouched, 1.0f, 5.0f));
    EXPECT_TRUE(instant.HasInitialized);
    EXPECT_EQ(untouched[0].x, 2.0f);
}

TEST(ShotVisualsWorldTest, TracerAndBeamAreRemovedAtTheStartOfTheUpdateAfterTheyEnd) {
    bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    bm::SystemRegistry registry;
    bm::RegisterEcsSystems(registry);
    registry.Add<WeaponShotVisualsGroup>().Add<WeaponShotVisualsSpawnECBSystem>().Add<BulletShotVisualsSystem>().Add<LazerShotVisualsSystem>();
    world.CreateSystems(registry);

    RaycastVisualProjectile shot;
    shot.DidHit = 1;
    shot.StartPoint = {0.0f, 1.0f, 0.0f};
    shot.EndPoint = {0.0f, 1.0f, 3.0f};
    const bm::Entity tracer = world.CreateEntity();
    world.AddComponent(tracer, BulletShotVisuals{});  // 10 units per second
    world.AddComponent(tracer, RaycastProjectile{100.0f, 1.0f});
    world.AddComponent(tracer, shot);
    world.AddComponent(tracer, bm::LocalTransform::FromPosition(shot.StartPoint));
    // The tracer system writes this matrix itself after the transform update, whereas the beam
    // below needs a PostTransformMatrix because its narrowing is applied through that.
    world.AddComponent(tracer, bm::LocalToWorld{});
    const bm::Entity beam = world.CreateEntity();
    world.AddComponent(beam, LazerShotVisuals{});  // one second
    world.AddComponent(beam, shot);
    world.AddComponent(beam, bm::LocalTransform::FromPosition(shot.StartPoint));
    world.AddComponent(beam, bm::PostTransformMatrix{});
    world.AddComponent(beam, bm::LocalToWorld{});

    int tracerFrames = 0;
    // Existence is checked before each step, so the count includes the step whose start removes
    // the tracer. The limit of 10 keeps a tracer that never ends from hanging the test.
    for (int i = 0; i < 10 && world.Exists(tracer); ++i, ++tracerFrames) world.Step(0.1f);
    EXPECT_FALSE(world.Exists(tracer));
    EXPECT_EQ(tracerFrames, 4);  // arrives in the third update (3 units at 10 per second), gone in the fourth
    // The beam has already aged during the tracer's four steps. Twenty more of 0.1 s go well past
    // its one second, and the exact update of its removal is not checked.
    for (int i = 0; i < 20 && world.Exists(beam); ++i) world.Step(0.1f);
    EXPECT_FALSE(world.Exists(beam));
}

TEST(ShotVisualsWorldTest, AHitSpawnsItsMuzzleFlashWithItsParticlesOnTheMuzzle) {
    bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    bm::SystemRegistry registry;
    bm::RegisterEcsSystems(registry);
    registry.Add<WeaponShotVisualsGroup>().Add<WeaponShotVisualsSpawnECBSystem>().Add<BulletShotVisualsSystem>();
    world.CreateSystems(registry);

    const bm::Entity muzzle = world.CreateEntity();
    world.AddComponent(muzzle, bm::LocalTransform::FromPosition(bm::float3(0.0f, 1.0f, 0.0f)));
    const bm::Entity flashTemplate = world.CreateEntity();
    world.AddComponent(flashTemplate, bm::LocalTransform{});
    // The component sits on the template so that the spawned copy has one whose parent can be
    // pointed at the muzzle.
    world.AddComponent(flashTemplate, ParticleSpawnerParent{});
    world.AddComponent<bm::Prefab>(flashTemplate);

    RaycastVisualProjectile shot;
    shot.DidHit = 1;
    shot.StartPointEntity = muzzle;
    shot.StartPoint = {0.0f, 1.0f, 0.0f};
    // At 10 units per second this shot lasts 3 seconds, so the tracer is still in flight when the
    // flash is checked after 0.2 seconds.
    shot.EndPoint = {0.0f, 1.0f, 30.0f};
    BulletShotVisuals visuals;
    visuals.MuzzleVisualsPrefab = flashTemplate;
    const bm::Entity tracer = world.CreateEntity();
    world.AddComponent(tracer, visuals);
    world.AddComponent(tracer, RaycastProjectile{100.0f, 1.0f});
    world.AddComponent(tracer, shot);
    world.AddComponent(tracer, bm::LocalTransform::FromPosition(shot.StartPoint));
    world.AddComponent(tracer, bm::LocalToWorld{});

    // The first step queues the flash and the second plays the queue back at its start. After a
    // single step there would be nothing to find.
    world.Step(0.1f);
    world.Step(0.1f);
    int flashes = 0;
    world.Query<const ParticleSpawnerParent, const bm::LocalTransform>().ForEach(
        [&](bm::Entity e, const ParticleSpawnerParent& parent, const bm::LocalTransform& t) {
            // The template matches the query as well, but its parent was never set and it must not
            // count as a flash.
            if (world.HasComponent<bm::Prefab>(e)) return;
            ++flashes;
            EXPECT_EQ(parent.ParentEntity, muzzle);
            EXPECT_FLOAT_EQ(t.Position.y, 1.0f);
        });
    EXPECT_EQ(flashes, 1);
}

}  // namespace
}  // namespace game
