// The weapon step: reload state to the character, firing, then the once-per-tick raycast pass.
#include "game/match/WeaponsSimulationSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/common/GameResources.h"
#include "game/match/RaycastWeaponSimulationJob.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeaponSimulationJob.h"

namespace game {

void WeaponsSimulationSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<bm::GhostOwnerIsLocal, ThirdPersonCharacterComponent, ActiveWeapon>()
                                     .WithAllRW<ThirdPersonCharacterControl>());
    weapons_ = GetEntityQuery(bm::QueryDesc()
                                  .WithAll<bm::Simulate, WeaponShotSimulationOriginOverride>()
                                  .WithAllRW<BaseWeapon, WeaponControl, WeaponProjectileEvent>());
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    RequireForUpdate<bm::BeginSimulationEntityCommandBufferSystem::Singleton>();
}

void WeaponsSimulationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    // Before this tick's firing, so the animation sees the state the tick started with.
    for (const bm::Entity character : characters_.ToEntityArray()) {
        const bm::Entity weapon = world.GetComponent<ActiveWeapon>(character).Entity;
        if (!world.Exists(weapon) || !world.HasComponent<BaseWeapon>(weapon)) continue;
        world.GetComponentRW<ThirdPersonCharacterControl>(character).IsReloading = world.GetComponent<BaseWeapon>(weapon).IsReloading;
    }

    const GameResources resources = world.GetSingleton<GameResources>();
    const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
    const bool isServer = HasAny(world.Flags(), bm::WorldFlags::Server);

    BaseWeaponSimulationJob firing;
    firing.IsServer = isServer;
    firing.DeltaTime = world.Time().DeltaTime;
    weapons_.ForEach([&](BaseWeapon& weapon, WeaponControl& control, bm::DynamicBuffer<WeaponProjectileEvent> events,
                         const WeaponShotSimulationOriginOverride& originOverride) {
        firing.Execute(world, weapon, control, events, originOverride);
    });

    // A client re-predicting a tick after a correction rebuilds the events but must not hit again.
    if (!time.ServerTick.IsValid() || (!isServer && !time.IsFirstTimeFullyPredictingTick)) return;
    RaycastWeaponSimulationJob raycast;
    raycast.IsServer = isServer;
    raycast.ServerTick = time.ServerTick;
    raycast.OldestAllowedVFXRequestsTick = RaycastWeaponSimulationJob::OldestAllowedTick(time.ServerTick, resources.PolledEventsTicks);
    raycast.PhysicsWorld = &world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    bm::PhysicsWorldHistorySingleton history;
    if (world.TryGetSingleton(history)) raycast.PhysicsWorldHistory = &history;
    raycast.Run(world);
}

}  // namespace game
