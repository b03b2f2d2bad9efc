// Projectile spawning from the weapons' projectile events.
#include "game/weapons/PrefabWeaponSimulationJob.h"

#include "engine/ecs/ComponentLookup.h"
#include "engine/ecs/Transforms.h"
#include "engine/math/Math.h"
#include "engine/net/GhostComponents.h"
#include "game/weapons/PrefabProjectile.h"
#include "game/weapons/PrefabWeapon.h"
#include "game/weapons/ProjectileSpawnId.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

namespace game {

namespace {

// One worker records every spawn, in weapon and event order.
constexpr int kSortKey = 0;

// The w component goes first because that is where glm's four-scalar constructor expects it by
// default; passing x, y, z, w in order would give another rotation.
glm::quat ToGlm(const bm::quaternion& q) { return glm::quat(q.value.w, q.value.x, q.value.y, q.value.z); }

}  // namespace

// Records the spawns into the command buffer instead of creating entities while the query is being
// iterated. The caller must set ECB, which is dereferenced unchecked, and keep the buffer alive
// until the returned handle is complete.
bm::JobHandle PrefabWeaponSimulationJob::Schedule(bm::World& world, bm::JobHandle dependsOn) const {
    const bm::EntityQuery weapons = world.CreateQuery(bm::QueryDesc()
                                                          .WithAll<bm::Simulate, PrefabWeapon, WeaponProjectileEvent>()
                                                          .WithAll<bm::LocalTransform, WeaponShotIgnoredEntity, bm::GhostOwner>());
    const auto templates = bm::GetComponentLookup<PrefabProjectile>(world, true);
    // The writer and the server flag are copied to locals and captured by value, so the job does
    // not depend on this struct outliving the call.
    const bm::EntityCommandBuffer::ParallelWriter ecb = ECB->AsParallelWriter();
    const bool isServer = IsServer;
    return weapons.Schedule(
        [ecb, isServer, templates](bm::Entity weapon, const PrefabWeapon& prefabWeapon,
                                   const bm::DynamicBuffer<WeaponProjectileEvent> events,
                                   const bm::LocalTransform& weaponTransform,
                                   const bm::DynamicBuffer<WeaponShotIgnoredEntity> ignored, const bm::GhostOwner& owner) {
            // Most weapons fire on few ticks: their empty event list is read before the template.
            if (events.Length() == 0) return;
            PrefabProjectile prefab;
            // A weapon whose prefab has no PrefabProjectile spawns nothing for its events.
            if (!templates.TryGetComponent(prefabWeapon.ProjectilePrefab, prefab)) return;
            // The weapon's up axis fixes the roll of the projectile around its flight direction,
            // which the direction alone leaves open.
            const bm::float3 weaponUp = weaponTransform.Rotation * bm::float3(0.0f, 1.0f, 0.0f);
            for (int i = 0; i < events.Length(); ++i) {
                const WeaponProjectileEvent& event = events[i];
                // The returned entity stands for an instance that exists only once the buffer is
                // played back, so everything done to it below goes through the same buffer.
                const bm::Entity projectile = ecb.Instantiate(kSortKey, prefabWeapon.ProjectilePrefab);
                const glm::quat rotation = ToGlm(bm::quaternion::LookRotationSafe(event.SimulationDirection, weaponUp));
                ecb.SetComponent(kSortKey, projectile, bm::LocalTransform{event.SimulationPosition, rotation, 1.0f});
                // Weapon and event ID together identify the shot; ProjectileClassificationSystem
                // compares them to pair the server's projectile with the client's.
                ecb.SetComponent(kSortKey, projectile, ProjectileSpawnId{weapon, event.ID});
                for (int k = 0; k < ignored.Length(); ++k) ecb.AppendToBuffer(kSortKey, projectile, ignored[k]);
                // SetComponent replaces the whole component, so the instance starts from a copy of
                // the template's values; otherwise gravity, lifetime and the correction duration
                // would be lost.
                PrefabProjectile spawned = prefab;
                // The direction has to be of unit length for Speed to be the launch speed: (0, 0,
                // 1) at speed 10 gives (0, 0, 10).
                spawned.Velocity = event.SimulationDirection * prefab.Speed;
                // A shot shown from (1, 2, 0) but simulated from (0, 2, 0) starts with an offset
                // of (1, 0, 0).
                spawned.VisualOffset = event.VisualPosition - event.SimulationPosition;
                ecb.SetComponent(kSortKey, projectile, spawned);
                if (isServer) {
                    // The owner is what sends the spawn id to the shooter's client alone.
                    ecb.AddComponent(kSortKey, projectile, bm::GhostOwner{owner.NetworkId});
                } else {
                    // The client's own copy moves with its prediction until the server's takes it over.
                    ecb.AddComponent<bm::Simulate>(kSortKey, projectile);
                }
            }
        },
        dependsOn);
}

}  // namespace game
