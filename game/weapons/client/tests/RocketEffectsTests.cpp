// A rocket's explosion effect appears once, only after a hit, facing the rocket's heading.
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Ecs.h"
#include "engine/ecs/EcsRegistration.h"
#include "engine/ecs/World.h"
#include "game/common/DelayedDespawn.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileVisualsUpdateGroup.h"
#include "game/weapons/Rocket.h"
#include "game/weapons/client/RocketAudioSystem.h"
#include "game/weapons/client/RocketVFXSystem.h"

#include <gtest/gtest.h>

namespace game {

// Checks what a rocket shows and plays once it has hit. The spawning test steps a whole client
// world, the heading test calls the pose calculation directly, and the sound test updates the
// audio system by hand. This component marks the effect template, so that the copies spawned from
// it can be found and counted among the world's other entities.
struct EffectMarker {
    int Unused = 0;
};
BM_COMPONENT(EffectMarker, BM_FIELD(Unused));

}  // namespace game

namespace game {
namespace {

int CountEffects(bm::World& world) {
    int n = 0;
    world.Query<const EffectMarker, const bm::LocalTransform>().ForEach([&](bm::Entity e, const EffectMarker&, const bm::LocalTransform&) {
        // The template carries the marker and a transform too, so without this check it could be
        // counted as a spawned effect.
        if (!world.HasComponent<bm::Prefab>(e)) ++n;
    });
    return n;
}

TEST(RocketEffects, TheEffectAppearsOnceAfterAHitAndTheRocketIsMarked) {
    struct Case {
        const char* name;
        uint8_t hasHit;
        uint8_t processed;
        bool withPrefab;
        int effects;
        bool marked;
    };
    // The last case separates the two results: with no template nothing can be spawned, yet the
    // rocket still gets its DelayedDespawn. A rocket already flagged as processed gets neither,
    // even though it has hit.
    const Case cases[] = {
        {"hit", 1, 0, true, 1, true},
        {"no hit yet", 0, 0, true, 0, false},
        {"already shown", 1, 1, true, 0, false},
        {"hit without an effect template", 1, 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
        bm::SystemRegistry registry;
        bm::RegisterEcsSystems(registry);
        registry.Add<ProjectileVisualsUpdateGroup>().Add<RocketVFXSystem>();
        world.CreateSystems(registry);

        // Left default-constructed when the case has no template, and that value then goes into
        // HitVFXPrefab.
        bm::Entity prefab;
        if (c.withPrefab) {
            prefab = world.CreateEntity();
            world.AddComponent(prefab, EffectMarker{});
            world.AddComponent(prefab, bm::LocalTransform{});
            world.AddComponent<bm::Prefab>(prefab);
        }
        const bm::Entity rocket = world.CreateEntity();
        Rocket r;
        r.HitVFXPrefab = prefab;
        r.HasProcessedHitVFX = c.processed;
        world.AddComponent(rocket, r);
        PrefabProjectile p;
        p.HasHit = c.hasHit;
        world.AddComponent(rocket, p);
        world.AddComponent(rocket, bm::LocalTransform::FromPosition(bm::float3(3.0f, 2.0f, 1.0f)));

        // More than one step is needed: it gives a deferred creation time to land, and a rocket
        // that spawned its effect again on a later update would push the count above 1.
        for (int i = 0; i < 4; ++i) world.Step(1.0f / 60.0f);
        EXPECT_EQ(CountEffects(world), c.effects);
        EXPECT_EQ(world.HasComponent<DelayedDespawn>(rocket), c.marked);
        if (c.effects == 1) {
            world.Query<const EffectMarker, const bm::LocalTransform>().ForEach([&](bm::Entity e, const EffectMarker&, const bm::LocalTransform& t) {
                if (world.HasComponent<bm::Prefab>(e)) return;
                EXPECT_FLOAT_EQ(t.Position.x, 3.0f);
                EXPECT_FLOAT_EQ(t.Position.y, 2.0f);
            });
        }
    }
}

TEST(RocketEffects, TheEffectKeepsTheHeadingAndDropsTheRoll) {
    struct Case {
        const char* name;
        glm::quat rocket;
        bm::float3 forward;
    };
    const glm::quat yaw = glm::angleAxis(0.7f, bm::float3(0.0f, 1.0f, 0.0f));
    const glm::quat roll = glm::angleAxis(1.1f, bm::float3(0.0f, 0.0f, 1.0f));
    // Roll turns about z and is applied first, so it leaves the forward axis alone: the expected
    // heading is yaw × +z, about (0.644, 0, 0.765). The second rocket points along +y, which
    // leaves no horizontal heading to keep, and the expected result is then +z.
    const Case cases[] = {
        {"yawed and rolled", yaw * roll, yaw * bm::float3(0.0f, 0.0f, 1.0f)},
        {"straight up", glm::angleAxis(-1.5707964f, bm::float3(1.0f, 0.0f, 0.0f)), bm::float3(0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rocket's scale of 2 goes in so that the check for 1 below proves the effect does not
        // inherit it.
        const bm::LocalTransform pose = RocketVFXSystem::EffectPose(bm::LocalTransform{bm::float3(1.0f), c.rocket, 2.0f});
        const bm::float3 forward = pose.Rotation * bm::float3(0.0f, 0.0f, 1.0f);
        const bm::float3 up = pose.Rotation * bm::float3(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(forward.x, c.forward.x, 1e-4f);
        EXPECT_NEAR(forward.y, c.forward.y, 1e-4f);
        EXPECT_NEAR(forward.z, c.forward.z, 1e-4f);
        EXPECT_NEAR(up.y, 1.0f, 1e-4f);  // no roll
        EXPECT_FLOAT_EQ(pose.Scale, 1.0f);
    }
}

// The rocket is default-built and has no sound set. Two updates show that the processed flag stays
// 0 after a repeated attempt as well, which is what keeps the rocket eligible for the next one.
TEST(RocketEffects, ARocketWithoutASoundIsTriedAgainAndNeverMarked) {
    bm::World world("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    auto& audio = world.GetOrCreateSystem<RocketAudioSystem>();
    const bm::Entity rocket = world.CreateEntity();
    world.AddComponent(rocket, Rocket{});
    PrefabProjectile p;
    p.HasHit = 1;
    world.AddComponent(rocket, p);
    audio.Update();
    audio.Update();
    EXPECT_EQ(world.GetComponent<Rocket>(rocket).HasProcessedHitSFX, 0);
}

}  // namespace
}  // namespace game
