// Raycast shot visuals on a client: in precise mode every event newer than the last shown tick,
// all of one tick together, older ones never; in bandwidth-efficient mode every new projectile
// re-run along its own spread, a second batch within one tick included; a degenerate shot.
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastVisualProjectile.h"
#include "game/weapons/RaycastWeapon.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"
#include "game/weapons/client/FinalizeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/InitializeWeaponLastVisualTotalProjectilesCountSystem.h"
#include "game/weapons/client/RaycastWeaponProjectileVisualsSystem.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace game::testing {
namespace {

using bm::Entity;
using bm::float3;

struct ShotWorld {
    explicit ShotWorld(RaycastWeaponVisualsSyncMode mode) {
        ecb = &world.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        const Entity singletons = world.CreateEntity();
        bm::NetworkTime time;
        time.ServerTick = bm::NetworkTick(500);
        world.AddComponent(singletons, time);
        world.AddComponent(singletons, bm::PhysicsWorldSingleton{&physics});

        prefab = world.CreateEntity();
        world.AddComponent<bm::Prefab>(prefab);
        world.AddComponent(prefab, bm::LocalTransform{});
        world.AddComponent(prefab, RaycastProjectile{100.0f, 10.0f});
        muzzle = world.CreateEntity();
        const bm::LocalTransform at = bm::LocalTransform::FromPosition(float3(0, 1, 0));
        world.AddComponent(muzzle, at);
        world.AddComponent(muzzle, bm::LocalToWorld{at.ToMatrix()});

        weapon = world.CreateEntity();
        BaseWeapon base;
        base.ShotOrigin = muzzle;
        base.SpreadRadians = 0.3f;
        base.cameraRotation = bm::float4(0, 0, 0, 1);
        world.AddComponent(weapon, base);
        world.AddComponent(weapon, RaycastWeapon{prefab, mode, 0});
        world.AddBuffer<RaycastWeaponVisualProjectileEvent>(weapon);
        world.AddBuffer<WeaponShotIgnoredEntity>(weapon);
        world.AddComponent(weapon, WeaponShotSimulationOriginOverride{});
    }
    void Record(uint32_t tick, float3 end) {
        world.GetBuffer<RaycastWeaponVisualProjectileEvent>(weapon).Add({tick, 1, end, float3(0, 0, -1)});
    }
    // One frame of the weapon visuals group; returns the visuals it made.
    std::vector<RaycastVisualProjectile> Frame(uint32_t projectiles = 0) {
        if (projectiles != 0) world.GetComponentRW<BaseWeapon>(weapon).TotalProjectilesCount = projectiles;
        physics.Step(world);
        world.GetOrCreateSystem<InitializeWeaponLastVisualTotalProjectilesCountSystem>().Update();
        world.GetOrCreateSystem<RaycastWeaponProjectileVisualsSystem>().Update();
        world.GetOrCreateSystem<FinalizeWeaponLastVisualTotalProjectilesCountSystem>().Update();
        ecb->Update();
        std::vector<RaycastVisualProjectile> made;
        std::vector<Entity> entities;
        world.CreateQuery(bm::QueryDesc().WithAll<RaycastVisualProjectile>())
            .ForEach([&](Entity e, const RaycastVisualProjectile& v) {
                made.push_back(v);
                entities.push_back(e);
            });
        for (const Entity e : entities) {
            lastRotation = world.GetComponent<bm::LocalTransform>(e).Rotation;
            world.DestroyEntity(e);
        }
        return made;
    }

    bm::World world{"ShotClient", bm::WorldFlags::Game | bm::WorldFlags::Client};
    bm::PhysicsWorld physics;
    bm::SystemBase* ecb = nullptr;
    Entity prefab, muzzle, weapon;
    glm::quat lastRotation{1, 0, 0, 0};
};

TEST(RaycastShotVisuals, PreciseShowsEachRecordedTickOnce) {
    ShotWorld client(RaycastWeaponVisualsSyncMode::Precise);
    client.Record(40, {0, 1, 10});
    client.Record(42, {0, 1, 20});
    client.Record(42, {5, 1, 20});
    // A weapon seen for the first time shows everything its buffer still holds.
    const auto first = client.Frame();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].StartPoint, float3(0, 1, 0));
    EXPECT_EQ(first[0].StartPointEntity, client.muzzle);
    EXPECT_EQ(first[0].EndPoint, float3(0, 1, 10));
    EXPECT_EQ(first[0].DidHit, 1);
    EXPECT_EQ(client.world.GetComponent<RaycastWeapon>(client.weapon).LastProcessedProjectileVisualEventTick, 42u);
    // The same entries next frame, and a late one from an older tick: nothing.
    client.Record(41, {0, 1, 5});
    EXPECT_TRUE(client.Frame().empty());
    // Two shots of a newer tick arrive together.
    client.Record(43, {0, 1, 7});
    client.Record(43, {1, 1, 7});
    EXPECT_EQ(client.Frame().size(), 2u);
    EXPECT_EQ(client.world.GetBuffer<RaycastWeaponVisualProjectileEvent>(client.weapon).Length(), 6);
}

TEST(RaycastShotVisuals, BandwidthEfficientReRunsEveryNewProjectile) {
    ShotWorld client(RaycastWeaponVisualsSyncMode::BandwidthEfficient);
    EXPECT_TRUE(client.Frame(10).empty());  // first seen: earlier shots count as shown
    const auto batch = client.Frame(13);
    ASSERT_EQ(batch.size(), 3u);
    for (const RaycastVisualProjectile& v : batch) {
        EXPECT_EQ(v.DidHit, 0);
        EXPECT_NEAR(v.GetLengthOfTrajectory(), 100.0f - 0.0f, 1.0f);  // a miss ends at the range
    }
    EXPECT_NE(batch[0].EndPoint, batch[1].EndPoint);  // each along its own spread
    EXPECT_EQ(client.world.GetBuffer<RaycastWeaponVisualProjectileEvent>(client.weapon).Length(), 0);
    // The server tick has not moved, yet the next projectiles are shown too.
    EXPECT_EQ(client.Frame(15).size(), 2u);
    EXPECT_TRUE(client.Frame(15).empty());
}

TEST(RaycastShotVisuals, AShotEndingAtItsStartFacesForward) {
    ShotWorld client(RaycastWeaponVisualsSyncMode::Precise);
    client.Record(40, {0, 1, 0});
    ASSERT_EQ(client.Frame().size(), 1u);
    EXPECT_FLOAT_EQ(std::abs(glm::dot(client.lastRotation, glm::quat(1, 0, 0, 0))), 1.0f);
}

TEST(RaycastVisualProjectile, DirectionAndLength) {
    const RaycastVisualProjectile same{0, Entity::Null, float3(1, 2, 3), float3(1, 2, 3), float3(0)};
    EXPECT_EQ(same.GetDirection(), float3(0.0f));
    EXPECT_EQ(same.GetLengthOfTrajectory(), 0.0f);
    const RaycastVisualProjectile shot{1, Entity::Null, float3(0, 0, 0), float3(0, 3, 4), float3(0)};
    EXPECT_FLOAT_EQ(shot.GetLengthOfTrajectory(), 5.0f);
    EXPECT_NEAR(shot.GetDirection().y, 0.6f, 1e-6f);
}

}  // namespace
}  // namespace game::testing
