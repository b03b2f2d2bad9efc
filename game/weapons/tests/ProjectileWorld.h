// A server or client world for the projectile systems with what they need to run: network time,
// game resources, a physics world stepped from the world's colliders, and the begin-simulation
// command buffer that spawns land through.
#pragma once

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/DelayedDespawn.h"
#include "game/common/GameResources.h"
#include "game/player/Health.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/ProjectileSpawnId.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

#include <gtest/gtest.h>

namespace game::testing {

class ProjectileWorld {
public:
    explicit ProjectileWorld(bm::WorldFlags role, float deltaTime = 0.1f)
        : world(role == bm::WorldFlags::Server ? "ProjectileServer" : "ProjectileClient", bm::WorldFlags::Game | role),
          deltaTime_(deltaTime) {
        ecbSystem = &world.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        const bm::Entity singletons = world.CreateEntity();
        bm::NetworkTime time;
        time.ServerTick = bm::NetworkTick(100);
        time.IsFirstTimeFullyPredictingTick = true;
        world.AddComponent(singletons, time);
        world.AddComponent(singletons, GameResources{});
        world.AddComponent(singletons, bm::PhysicsWorldSingleton{&physics});
        world.SetTime(bm::TimeData{0.0, deltaTime});
    }

    // Steps the physics world from the colliders, then runs `systems` once each, in order.
    template <typename... S>
    void Tick() {
        physics.Step(world);
        (world.GetOrCreateSystem<S>().Update(), ...);
    }
    void SetFirstPrediction(bool first) { world.GetSingletonRW<bm::NetworkTime>().IsFirstTimeFullyPredictingTick = first; }
    void PlayBackCommands() { ecbSystem->Update(); }

    // A static box or sphere collider at `position`, optionally with health.
    bm::Entity AddBody(bm::Collider::Result collider, bm::float3 position, float health = -1.0f) {
        const bm::Entity e = world.CreateEntity();
        Place(e, position);
        EXPECT_TRUE(bm::SetPhysicsCollider(world, e, std::move(collider)));
        world.AddComponent<bm::PhysicsStatic>(e);
        if (health >= 0.0f) {
            Health h;
            h.MaxHealth = 100.0f;
            h.CurrentHealth = health;
            world.AddComponent(e, h);
        }
        return e;
    }
    static bm::Collider::Result Box(bm::float3 size, bm::PhysicsMaterial material = {}) {
        return bm::Collider::CreateBox(bm::BoxGeometry{bm::float3(0.0f), glm::quat(1, 0, 0, 0), size}, {}, material);
    }
    static bm::Collider::Result Sphere(float radius) {
        return bm::Collider::CreateSphere(bm::SphereGeometry{bm::float3(0.0f), radius});
    }

    // A live, simulated projectile at `position`, as spawning leaves it.
    bm::Entity AddProjectile(bm::float3 position, const PrefabProjectile& projectile) {
        const bm::Entity e = world.CreateEntity();
        Place(e, position);
        world.AddComponent(e, projectile);
        world.AddComponent(e, ProjectileSpawnId{});
        world.AddBuffer<WeaponShotIgnoredEntity>(e);
        world.AddComponent(e, DelayedDespawn{});
        world.SetEnabled<DelayedDespawn>(e, false);
        world.AddComponent<bm::Simulate>(e);
        return e;
    }
    // A projectile that has stopped on `hit` this tick, at `position`.
    bm::Entity AddHitProjectile(bm::float3 position, bm::Entity hit) {
        PrefabProjectile projectile;
        projectile.MaxLifetime = 5.0f;
        projectile.HasHit = 1;
        projectile.HitEntity = hit;
        return AddProjectile(position, projectile);
    }

    void Place(bm::Entity e, bm::float3 position) {
        const bm::LocalTransform t = bm::LocalTransform::FromPosition(position);
        world.AddComponent(e, t);
        world.AddComponent(e, bm::LocalToWorld{t.ToMatrix()});
    }
    float HealthOf(bm::Entity e) const { return world.GetComponent<Health>(e).CurrentHealth; }
    bool Despawning(bm::Entity e) const { return world.IsEnabled<DelayedDespawn>(e); }

    bm::World world;
    bm::PhysicsWorld physics;
    bm::EntityCommandBufferSystem* ecbSystem = nullptr;

private:
    float deltaTime_;
};

}  // namespace game::testing
