// Shot visuals of raycast weapons in both sync modes.
#include "game/weapons/client/RaycastWeaponProjectileVisualsSystem.h"

#include "engine/ecs/BeginSimulationEntityCommandBufferSystem.h"
#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/net/NetworkTime.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastVisualProjectile.h"
#include "game/weapons/RaycastWeapon.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponShotSimulationOriginOverride.h"
#include "game/weapons/WeaponUtilities.h"
#include "game/weapons/client/ShotVisualCounters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace game {

namespace {

// Turns new raycast shots into visual entities in two stages that share the weapon's event buffer.
// In the bandwidth-efficient mode the first stage re-casts each new projectile and appends its
// result as an event; in the other mode the buffer already holds events. The second stage spawns
// one visual per event that qualifies, oriented by FacingEnd, and advances the last processed
// tick. Spawns are recorded in a command buffer, so the visuals do not exist yet when the loop
// ends.
glm::quat FacingEnd(const bm::float3& start, const bm::float3& end) {
    const bm::float3 d = end - start;
    const float lengthSq = bm::math::lengthsq(d);
    // When start and end coincide the direction stays zero, which avoids dividing by zero and
    // leaves the case to LookRotationSafe.
    const bm::float3 direction = lengthSq > std::numeric_limits<float>::min() ? d / std::sqrt(lengthSq) : bm::float3(0.0f);
    const bm::quaternion q = bm::quaternion::LookRotationSafe(direction, bm::float3(0.0f, 1.0f, 0.0f));
    // The glm constructor takes w first, so the components are passed by name and not in x, y, z,
    // w order.
    return glm::quat(q.value.w, q.value.x, q.value.y, q.value.z);
}

}  // namespace

void RaycastWeaponProjectileVisualsSystem::OnCreate() {
    // OnUpdate fetches these three singletons without checking for them, so the system must not
    // run until they exist.
    RequireForUpdate<bm::NetworkTime>();
    RequireForUpdate<bm::PhysicsWorldSingleton>();
    RequireForUpdate<bm::BeginSimulationEntityCommandBufferSystem::Singleton>();
    weapons_ = GetEntityQuery(bm::QueryDesc()
                                  .WithAllRW<BaseWeapon, RaycastWeapon, RaycastWeaponVisualProjectileEvent>()
                                  .WithAll<WeaponShotIgnoredEntity, WeaponShotSimulationOriginOverride>());
}

void RaycastWeaponProjectileVisualsSystem::OnUpdate() {
    bm::World& world = GetWorld();
    bm::EntityCommandBuffer& ecb =
        world.GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
    const bm::NetworkTime time = world.GetSingleton<bm::NetworkTime>();
    const bm::CollisionWorld& collisionWorld = world.GetSingleton<bm::PhysicsWorldSingleton>().GetCollisionWorld();
    const auto rays = bm::GetComponentLookup<RaycastProjectile>(world, true);
    std::vector<bm::RaycastHit> hits;
    // One scratch vector serves all the shot casts of the update, so its storage is reused from
    // shot to shot.
    hits.reserve(128);

    weapons_.ForEach([&](const BaseWeapon& weapon, RaycastWeapon& raycastWeapon,
                         bm::DynamicBuffer<RaycastWeaponVisualProjectileEvent> events,
                         const bm::DynamicBuffer<WeaponShotIgnoredEntity> ignored,
                         const WeaponShotSimulationOriginOverride& originOverride) {
        const bool efficient = raycastWeapon.VisualsSyncMode == RaycastWeaponVisualsSyncMode::BandwidthEfficient;
        // With 7 projectiles presented and 10 fired this is 3, and the loop below re-runs ids 8, 9
        // and 10. The presented counter must not be advanced before this system has run.
        const uint32_t fresh = ShotVisualCounters::NewSince(weapon.LastVisualTotalProjectilesCount, weapon.TotalProjectilesCount);
        RaycastProjectile ray;
        // The range comes from the projectile prefab, so a prefab without a RaycastProjectile
        // gives no re-run shots.
        if (efficient && fresh > 0 && rays.TryGetComponent(raycastWeapon.ProjectilePrefab, ray)) {
            const RigidTransform origin = WeaponUtilities::GetShotSimulationOrigin(world, weapon.ShotOrigin, originOverride.Entity);
            const bm::float3 muzzle(WeaponUtilities::GetShotMuzzleOrigin(world, weapon.ShotOrigin)[3]);
            // The muzzle is handed to the cast only if the shot origin has a world matrix;
            // otherwise a null pointer is passed in its place.
            const bool hasMuzzle = world.HasComponent<bm::LocalToWorld>(weapon.ShotOrigin);
            const bm::quaternion aim(weapon.cameraRotation);
            for (uint32_t i = 1; i <= fresh; ++i) {
                // The same id, hence the same spread, as the shooter's firing gave this projectile.
                bm::Random random = WeaponUtilities::SpreadRandom(weapon.LastVisualTotalProjectilesCount + i);
                const bm::quaternion spread = WeaponUtilities::CalculateSpreadRotation(aim, weapon.SpreadRadians, random);
                const bm::float3 direction = bm::math::rotate(spread, bm::float3(0.0f, 0.0f, 1.0f));
                const WeaponShotResult shot = WeaponUtilities::CalculateTwoStepRaycastShot(
                    origin.pos, hasMuzzle ? &muzzle : nullptr, direction, ray.Range, collisionWorld, hits, ignored);
                // The tick index may be read only from a valid tick. Until there is one the shot
                // leaves no event, and so no visual.
                if (!time.ServerTick.IsValid()) continue;
                RaycastWeaponVisualProjectileEvent event;
                event.Tick = time.ServerTick.TickIndexForValidTick();
                event.DidHit = shot.hitFound ? 1 : 0;
                event.EndPoint = shot.hitPosition;
                event.HitNormal = shot.hitNormal;
                events.Add(event);
            }
        }

        if (events.Length() > 0) {
            // The visual begins at the shot origin entity, while the cast above starts from the
            // simulation origin, which the override entity can influence. The visual's direction
            // is therefore taken from this start to the end point, not from the cast's direction.
            const bm::float3 start(bm::ComputeWorldTransformMatrix(world, weapon.ShotOrigin)[3]);
            uint32_t newest = 0;
            for (int i = 0; i < events.Length(); ++i) {
                const RaycastWeaponVisualProjectileEvent event = events[i];
                // Re-run shots are new by their projectile number, however many share a tick;
                // recorded ones by their tick.
                if (efficient || event.Tick > raycastWeapon.LastProcessedProjectileVisualEventTick) {
                    const bm::Entity visual = ecb.Instantiate(raycastWeapon.ProjectilePrefab);
                    // The pose and shot data are recorded in the same buffer as the instantiation,
                    // because the new entity is known only to that buffer until playback.
                    ecb.SetComponent(visual, bm::LocalTransform{start, FacingEnd(start, event.EndPoint), 1.0f});
                    ecb.AddComponent(visual, RaycastVisualProjectile{event.DidHit, weapon.ShotOrigin, start, event.EndPoint,
                                                                     event.HitNormal});
                }
                // The newest tick is gathered here and stored after the loop, so that events
                // sharing a tick all pass the test. With 40 processed and events at 41, 41 and 42,
                // all three are shown and the mark becomes 42.
                newest = std::max(newest, event.Tick);
            }
            // Taking the larger value keeps the mark from moving back when the buffer holds only
            // older events, which would otherwise be shown again.
            raycastWeapon.LastProcessedProjectileVisualEventTick =
                std::max(raycastWeapon.LastProcessedProjectileVisualEventTick, newest);
        }

        // Re-run events skip the tick test, so any left in the buffer would spawn their visuals
        // again on the next update. In the other mode the events stay, and the tick mark keeps
        // them from repeating.
        if (efficient) events.Clear();
    });
}

}  // namespace game
