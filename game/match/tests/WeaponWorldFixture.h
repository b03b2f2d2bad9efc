// A server (or client) world with physics and the weapon systems, stepped one tick at a time,
// with characters built in code: a capsule body, health, score, an owning player with a name,
// and a raycast weapon whose muzzle stands in front of the chest.
#pragma once

#include "engine/core/LogCapture.h"
#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/BuiltinComponents.h"
#include "engine/ecs/Ecs.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/common/GameResources.h"
#include "game/match/HealthAuthoring.h"
#include "game/player/PlayerScore.h"
#include "game/match/ServerGameSystem.h"
#include "game/match/WeaponsSimulationSystem.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastWeapon.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::testing {

// Builds a small world for weapon tests and drives it tick by tick. SetUp creates the singletons,
// the systems and a shared projectile template, so it must run before fighters are added or ticks
// are run. AddFighter creates four entities, links them through components that refer to one
// another, and returns their handles in a Fighter, which the other helpers take to find the right
// component. Tick writes the triggers and the network tick, then runs the systems in a fixed
// order, after which the accessors show the outcome.
struct Fighter {
    bm::Entity Player, Character, Weapon, Muzzle;
};

class WeaponWorldFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;
    static constexpr float kDamage = 30.0f;

    // The name depends on equality with Server, so any other role value yields a world called
    // WeaponClient.
    explicit WeaponWorldFixture(bm::WorldFlags role = bm::WorldFlags::Server)
        : world(role == bm::WorldFlags::Server ? "WeaponServer" : "WeaponClient", bm::WorldFlags::Game | role) {}

    void SetUp() override {
        GameResources resources;
        resources.PolledEventsTicks = 30;
        world.AddComponent(world.CreateEntity(), resources);
        // Tick fetches this component as a singleton, so the world must hold exactly one.
        world.AddComponent(world.CreateEntity(), bm::NetworkTime{});
        ecb = &world.GetOrCreateSystem<bm::BeginSimulationEntityCommandBufferSystem>();
        physics = &world.GetOrCreateSystem<bm::BuildPhysicsWorldSystem>();
        // Stays null in a client world. Tick checks for that, and code that runs the systems
        // itself needs the same check or a server world.
        if (HasAny(world.Flags(), bm::WorldFlags::Server)) history = &world.GetOrCreateSystem<bm::PhysicsWorldHistorySystem>();
        weapons = &world.GetOrCreateSystem<WeaponsSimulationSystem>();
        shotTemplate = world.CreateEntity();
        // The tag keeps the template out of ordinary queries, so it is not treated as a live
        // projectile.
        world.AddComponent<bm::Prefab>(shotTemplate);
        world.AddComponent(shotTemplate, RaycastProjectile{1000.0f, kDamage});
    }

    // A character standing at `feet`, facing +Z, holding a precise raycast rifle.
    Fighter AddFighter(const std::string& name, bm::float3 feet, bool bot = false) {
        Fighter f;
        f.Player = world.CreateEntity();
        ThirdPersonPlayer player;
        player.PlayerName = bm::FixedString64Bytes(name);
        f.Character = world.CreateEntity();
        player.ControlledCharacter = f.Character;
        world.AddComponent(f.Player, player);

        world.AddComponent(f.Character, bm::LocalTransform::FromPosition(feet));
        // The world matrix is written by hand because Tick runs no transform system that would
        // derive it from LocalTransform.
        world.AddComponent(f.Character, bm::LocalToWorld{bm::LocalTransform::FromPosition(feet).ToMatrix()});
        // The sphere centres at 0.4 and 1.4 with radius 0.4 make a capsule from 0 to 1.8 above the
        // feet, so `feet` is its lowest point.
        EXPECT_TRUE(bm::SetPhysicsCollider(
            world, f.Character, bm::Collider::CreateCapsule(bm::CapsuleGeometry{bm::float3(0, 0.4f, 0), bm::float3(0, 1.4f, 0), 0.4f})));
        Health health = HealthAuthoring{}.Baked();
        health.IsShieldActivated = false;
        world.AddComponent(f.Character, health);
        world.AddComponent(f.Character, PlayerScore{});
        world.AddComponent(f.Character, OwningPlayer{f.Player});
        world.AddComponent(f.Character, ThirdPersonCharacterComponent{});
        world.AddComponent(f.Character, ThirdPersonCharacterControl{});
        ServerGameSystem::BotComponent botComponent;
        // The same flag is stored again in the weapon's isBot below; keep the two in agreement.
        botComponent.IsThisBot = bot;
        world.AddComponent(f.Character, botComponent);

        f.Muzzle = world.CreateEntity();
        // At 0.6 forward the muzzle is 0.2 beyond the capsule's radius of 0.4, so a shot starts
        // outside the shooter's own body. The position is in world space with no parent, so moving
        // the character leaves the muzzle behind unless it is moved too.
        const bm::float3 muzzle = feet + bm::float3(0.0f, 1.2f, 0.6f);
        world.AddComponent(f.Muzzle, bm::LocalTransform::FromPosition(muzzle));
        world.AddComponent(f.Muzzle, bm::LocalToWorld{bm::LocalTransform::FromPosition(muzzle).ToMatrix()});

        f.Weapon = world.CreateEntity();
        BaseWeapon w;
        w.ShotOrigin = f.Muzzle;
        w.Automatic = true;
        w.DelayBetweenShots = 0.1f;
        // The timer starts above the delay, 0.2 s against 0.1 s; at kDt the delay spans six ticks.
        w.ShotTimer = 0.2f;
        w.ProjectilesPerShot = 1;
        w.BulletCount = w.CurrentBulletCount = 100;
        w.isBot = bot;
        // The identity quaternion, meaning no rotation, which keeps the aim along +Z like the
        // body.
        w.cameraRotation = bm::float4(0.0f, 0.0f, 0.0f, 1.0f);
        world.AddComponent(f.Weapon, w);
        world.AddComponent(f.Weapon, WeaponControl{});
        world.AddComponent(f.Weapon, WeaponOwner{f.Character});
        world.AddComponent(f.Weapon, WeaponShotSimulationOriginOverride{});
        world.AddComponent(f.Weapon, RaycastWeapon{shotTemplate, RaycastWeaponVisualsSyncMode::Precise, 0});
        world.AddBuffer<WeaponProjectileEvent>(f.Weapon);
        world.AddBuffer<RaycastWeaponVisualProjectileEvent>(f.Weapon);
        // Lists the shooter's own character as ignored by the shots of this weapon.
        world.AddBuffer<WeaponShotIgnoredEntity>(f.Weapon).Add(WeaponShotIgnoredEntity{f.Character});
        world.AddComponent<bm::Simulate>(f.Weapon);
        // Comes last because it needs the weapon entity. The null handle means this fighter
        // carries no grenade.
        world.AddComponent(f.Character, ActiveWeapon{f.Weapon, bm::Entity::Null, 0u, f.Weapon});
        return f;
    }

    // One tick at `tick` with the trigger of `shooter` held or released; every other trigger is off.
    void Tick(const Fighter& shooter, bool shoot, uint32_t tick) {
        // The reset covers the shooter's weapon as well, so it has to come before the shooter's
        // own trigger is written.
        world.ForEach([](WeaponControl& other) {
            other.ShootPressed = false;
            other.ShootReleased = true;
        });
        WeaponControl& control = world.GetComponentRW<WeaponControl>(shooter.Weapon);
        control.ShootPressed = shoot;
        control.ShootReleased = !shoot;
        bm::NetworkTime& time = world.GetSingletonRW<bm::NetworkTime>();
        time.ServerTick = bm::NetworkTick(tick);
        // Set on every call, so a repeated tick number is still presented as predicted for the
        // first time.
        time.IsFirstTimeFullyPredictingTick = true;
        // The time pushed is the one before this tick's increment: the first call sees 0, the
        // second 1/60 s.
        world.PushTime(bm::TimeData{elapsed, kDt});
        ecb->Update();
        // Physics is rebuilt before the weapons run, so that shots meet the positions a test set
        // with Move since the last tick.
        physics->Update();
        if (history) history->Update();
        weapons->Update();
        world.PopTime();
        elapsed += kDt;
    }

    // Updates both transforms together; changing only one would leave the local and world
    // positions in disagreement, as nothing in Tick reconciles them.
    void Move(bm::Entity e, bm::float3 position) {
        world.SetComponent(e, bm::LocalTransform::FromPosition(position));
        world.SetComponent(e, bm::LocalToWorld{bm::LocalTransform::FromPosition(position).ToMatrix()});
    }
    const Health& HealthOf(const Fighter& f) { return world.GetComponent<Health>(f.Character); }
    const PlayerScore& ScoreOf(const Fighter& f) { return world.GetComponent<PlayerScore>(f.Character); }
    const BaseWeapon& WeaponOf(const Fighter& f) { return world.GetComponent<BaseWeapon>(f.Weapon); }
    // Copies the records out, so a test can keep them and compare them after later ticks have
    // changed the buffer.
    std::vector<RaycastWeaponVisualProjectileEvent> Shots(const Fighter& f) {
        const auto buffer = world.GetBuffer<RaycastWeaponVisualProjectileEvent>(f.Weapon);
        std::vector<RaycastWeaponVisualProjectileEvent> out;
        for (int i = 0; i < buffer.Length(); ++i) out.push_back(buffer[i]);
        return out;
    }

    bm::World world;
    bm::SystemBase* ecb = nullptr;
    bm::SystemBase* physics = nullptr;
    bm::SystemBase* history = nullptr;
    bm::SystemBase* weapons = nullptr;
    bm::Entity shotTemplate;
    double elapsed = 0.0;
};

}  // namespace game::testing
