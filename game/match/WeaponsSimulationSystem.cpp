// The weapon step: reload state to the character, firing, then the once-per-tick raycast pass.
// The first two run across the workers: each character writes only its own control and each
// weapon only its own state and events, reading transforms nothing in the step changes.
#include "game/match/WeaponsSimulationSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/net/GhostComponents.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/common/GameResources.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonCharacterControl.h"
#include "game/weapons/ActiveWeapon.h"
#include "game/weapons/BaseWeaponSimulationJob.h"
#include "game/weapons/RaycastWeapon.h"

namespace game {

void WeaponsSimulationSystem::OnCreate() {
    characters_ = GetEntityQuery(bm::QueryDesc()
                                     .WithAll<bm::GhostOwnerIsLocal, ThirdPersonCharacterComponent, ActiveWeapon>()
                                     .WithAllRW<ThirdPersonCharacterControl>());
    weapons_ = GetEntityQuery(bm::QueryDesc()
                                  .WithAll<bm::Simulate, WeaponShotSimulationOriginOverride>()
                                  .WithAllRW<BaseWeapon, WeaponControl, WeaponProjectileEvent>());
    raycastWeapons_ = GetEntityQuery(bm::QueryDesc().WithAll<bm::Simulate, BaseWeapon, RaycastWeapon, WeaponControl>());
    RequireForUpdate<GameResources>();
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    RequireForUpdate<bm::BeginSimulationEntityCommandBufferSystem::Singleton>();
}

void WeaponsSimulationSystem::OnUpdate() {
    bm::World& world = GetWorld();
    const GameResources resources = world.GetSingleton<GameResources>();
    const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
    const bool isServer = HasAny(world.Flags(), bm::WorldFlags::Server);

    // Before this tick's firing, so the animation sees the state the tick started with.
    const auto reloadStates = bm::GetComponentLookup<BaseWeapon>(world, true);
    characters_.ScheduleParallel([reloadStates](const ActiveWeapon& active, ThirdPersonCharacterControl& control) {
        if (const BaseWeapon* weapon = reloadStates.TryGet(active.Entity)) control.IsReloading = weapon->IsReloading;
    });

    BaseWeaponSimulationJob firing;
    firing.IsServer = isServer;
    firing.DeltaTime = world.Time().DeltaTime;
    // Scheduled after the hand-over above (every job of the world so far), so it reads the weapons
    // before they fire.
    weapons_
        .ScheduleParallel([firing, &world](BaseWeapon& weapon, WeaponControl& control, bm::DynamicBuffer<WeaponProjectileEvent> events,
                                           const WeaponShotSimulationOriginOverride& originOverride) {
            firing.Execute(world, weapon, control, events, originOverride);
        })
        .Complete();

    // A client re-predicting a tick after a correction rebuilds the events but must not hit again.
    if (!time.ServerTick.IsValid() || (!isServer && !time.IsFirstTimeFullyPredictingTick)) return;
    // Kept from tick to tick, so its shot lists keep their room.
    RaycastWeaponSimulationJob& raycast = raycast_;
    raycast.IsServer = isServer;
    raycast.ServerTick = time.ServerTick;
    raycast.OldestAllowedVFXRequestsTick = RaycastWeaponSimulationJob::OldestAllowedTick(time.ServerTick, resources.PolledEventsTicks);
    raycast.PhysicsWorld = &world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    bm::PhysicsWorldHistorySingleton history;
    raycast.PhysicsWorldHistory = world.TryGetSingleton(history) ? &history : nullptr;
    raycast.Run(world, raycastWeapons_);
    raycast.PhysicsWorldHistory = nullptr;
}

}  // namespace game
