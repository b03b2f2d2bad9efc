// Raycast shots, damage and kill credit: every shot of the tick gathered, cast in parallel, then
// applied in order.
#include "game/match/RaycastWeaponSimulationJob.h"

#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/ecs/Transforms.h"
#include "engine/ecs/World.h"
#include "engine/net/GhostComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "game/player/PlayerScore.h"
#include "game/player/Health.h"
#include "game/player/OwningPlayer.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/weapons/BaseWeapon.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastWeapon.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponControl.h"
#include "game/weapons/WeaponOwner.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

namespace game {

namespace {

constexpr size_t kHitsCapacity = 128;
constexpr float kDamageReceivedSeconds = 0.25f;

}  // namespace

uint32_t RaycastWeaponSimulationJob::OldestAllowedTick(const bm::NetworkTick tick, const uint32_t window) {
    const uint32_t index = tick.TickIndexForValidTick();
    return index > window ? index - window : 0u;
}

void RaycastWeaponSimulationJob::Run(bm::World& world, const bm::EntityQuery& weapons) {
    volleys_.clear();
    shots_.clear();
    precise_ = 0;
    // Most weapons fire on few ticks: one look at a weapon's event count, read in its chunk,
    // passes over those that did not fire this tick.
    weapons.ForEachChunk([&](const bm::ChunkView& chunk) {
        if (!chunk.Has<WeaponProjectileEvent>()) return;
        const std::span<const bm::Entity> entities = chunk.Entities();
        chunk.ForEachPassing([&](const int index) {
            const bm::DynamicBuffer<WeaponProjectileEvent> events = chunk.GetBuffer<WeaponProjectileEvent>(index);
            if (events.Length() > 0) Gather(world, entities[size_t(index)], events);
        });
    });

    // The rays only read the collision worlds and what was gathered, so they run on the workers;
    // their results are applied below on this thread in weapon and event order.
    results_.assign(shots_.size(), WeaponShotResult{});
    bm::Jobs::ScheduleParallelFor(static_cast<int>(shots_.size()), kShotsPerJob, [this](int begin, int end) {
        // Each worker keeps its hit list from tick to tick rather than allocating one per run.
        thread_local std::vector<bm::RaycastHit> hits;
        if (hits.capacity() < kHitsCapacity) hits.reserve(kHitsCapacity);
        for (int i = begin; i < end; ++i) {
            const Shot& shot = shots_[size_t(i)];
            const Volley& volley = volleys_[size_t(shot.Volley)];
            const WeaponProjectileEvent& e = shot.Event;
            results_[size_t(i)] = WeaponUtilities::CalculateTwoStepRaycastShot(
                e.SimulationPosition, volley.HasMuzzle ? &e.MuzzleOriginPoint : nullptr, e.SimulationDirection, volley.Projectile.Range,
                *volley.Collision, hits, volley.Ignored);
        }
    }).Complete();

    // Each weapon's shot records go into its own buffer, so weapons record on the workers; the
    // records of one weapon keep their shot order.
    if (precise_ > 0) {
        bm::Jobs::ScheduleParallelFor(static_cast<int>(volleys_.size()), kVolleysPerJob, [this](int begin, int end) {
            for (int v = begin; v < end; ++v) {
                Volley& volley = volleys_[size_t(v)];
                if (!volley.Precise) continue;
                bm::DynamicBuffer<RaycastWeaponVisualProjectileEvent>& visuals = volley.Visuals;
                for (int s = volley.FirstShot; s < volley.FirstShot + volley.ShotCount; ++s) {
                    const WeaponShotResult& shot = results_[size_t(s)];
                    RaycastWeaponVisualProjectileEvent record;
                    record.Tick = ServerTick.TickIndexForValidTick();
                    record.DidHit = shot.hitFound ? 1 : 0;
                    record.EndPoint = shot.hitPosition;
                    record.HitNormal = shot.hitNormal;
                    visuals.Add(record);
                    for (int i = visuals.Length() - 1; i >= 0; --i) {
                        if (visuals[i].Tick < OldestAllowedVFXRequestsTick) visuals.RemoveAtSwapBack(i);
                    }
                }
            }
        }).Complete();
    }

    // Damage and kill credit reach other entities, so they are applied here in weapon and shot order.
    for (const Volley& volley : volleys_) {
        BaseWeapon& baseWeapon = world.GetComponentRW<BaseWeapon>(volley.Weapon);
        for (int s = volley.FirstShot; s < volley.FirstShot + volley.ShotCount; ++s) {
            const WeaponShotResult& shot = results_[size_t(s)];
            if (shot.hitFound)
                ApplyDamage(world, volley.Weapon, shot.hitEntity, shot.hitNormal, volley.Projectile,
                            shots_[size_t(s)].Event.SimulationDirection, baseWeapon);
        }
    }
}

void RaycastWeaponSimulationJob::Gather(bm::World& world, const bm::Entity weaponEntity,
                                        const bm::DynamicBuffer<WeaponProjectileEvent>& events) {
    const RaycastWeapon raycastWeapon = world.GetComponent<RaycastWeapon>(weaponEntity);
    if (!world.Exists(raycastWeapon.ProjectilePrefab) || !world.HasComponent<RaycastProjectile>(raycastWeapon.ProjectilePrefab))
        return;
    Volley volley;
    volley.Weapon = weaponEntity;
    volley.Projectile = world.GetComponent<RaycastProjectile>(raycastWeapon.ProjectilePrefab);
    const uint32_t delay = world.GetComponent<WeaponControl>(weaponEntity).InterpolationDelay;
    volley.Collision = PhysicsWorldHistory != nullptr ? &PhysicsWorldHistory->GetCollisionWorldFromTick(ServerTick, delay, *PhysicsWorld)
                                                      : PhysicsWorld;

    volley.Ignored = world.HasBuffer<WeaponShotIgnoredEntity>(weaponEntity) ? world.GetBuffer<WeaponShotIgnoredEntity>(weaponEntity)
                                                                             : bm::DynamicBuffer<WeaponShotIgnoredEntity>{};
    const BaseWeapon& baseWeapon = world.GetComponent<BaseWeapon>(weaponEntity);
    // A weapon whose muzzle has no transform shoots along the view ray alone.
    volley.HasMuzzle = world.Exists(baseWeapon.ShotOrigin) && world.HasComponent<bm::LocalToWorld>(baseWeapon.ShotOrigin);
    volley.Precise = raycastWeapon.VisualsSyncMode == RaycastWeaponVisualsSyncMode::Precise &&
                     world.HasBuffer<RaycastWeaponVisualProjectileEvent>(weaponEntity);
    // Taken here, on this thread, as taking a buffer to write marks its chunk changed.
    if (volley.Precise) {
        volley.Visuals = world.GetBuffer<RaycastWeaponVisualProjectileEvent>(weaponEntity);
        ++precise_;
    }
    const int index = static_cast<int>(volleys_.size());
    volley.FirstShot = static_cast<int>(shots_.size());
    volley.ShotCount = events.Length();
    volleys_.push_back(volley);
    for (int i = 0; i < events.Length(); ++i) shots_.push_back(Shot{index, events[i]});
}

void RaycastWeaponSimulationJob::ApplyDamage(bm::World& world, const bm::Entity weaponEntity, const bm::Entity hitEntity,
                                             const bm::float3& /*hitNormal*/, const RaycastProjectile& raycastProjectile,
                                             const bm::float3& shotDirection, BaseWeapon& baseWeapon) const {
    if (!IsServer || !world.Exists(hitEntity) || !world.HasComponent<Health>(hitEntity)) return;
    Health health = world.GetComponent<Health>(hitEntity);
    if (!health.IsShieldActivated && !health.IsDead()) {
        const float damage = baseWeapon.isBot ? raycastProjectile.Damage * 0.5f : raycastProjectile.Damage;
        health.CurrentHealth -= damage;
        if (health.CurrentHealth <= 0.0f && !health.PlayerDataSent) UpdatePlayerScores(world, weaponEntity, hitEntity, health);
        health.DamageStartTime = kDamageReceivedSeconds;
        health.HitDirection = shotDirection;
        health.IsRecieveDamage = true;
        world.SetComponent(hitEntity, health);
    }
    baseWeapon.HitFound = true;
}

bool RaycastWeaponSimulationJob::UpdatePlayerScores(bm::World& world, const bm::Entity weaponEntity, const bm::Entity hitEntity,
                                                    Health& health) const {
    if (!world.HasComponent<WeaponOwner>(weaponEntity)) return false;
    const bm::Entity killer = world.GetComponent<WeaponOwner>(weaponEntity).Entity;
    const auto has = [&world](const bm::Entity e) {
        return world.Exists(e) && world.HasComponent<PlayerScore>(e) && world.HasComponent<OwningPlayer>(e);
    };
    if (!has(killer) || !has(hitEntity)) return false;
    const bm::Entity killerPlayer = world.GetComponent<OwningPlayer>(killer).Entity;
    const bm::Entity victimPlayer = world.GetComponent<OwningPlayer>(hitEntity).Entity;
    if (!world.Exists(killerPlayer) || !world.HasComponent<ThirdPersonPlayer>(killerPlayer) || !world.Exists(victimPlayer) ||
        !world.HasComponent<ThirdPersonPlayer>(victimPlayer))
        return false;
    const bm::FixedString64Bytes killerName = world.GetComponent<ThirdPersonPlayer>(killerPlayer).PlayerName;
    const bm::FixedString64Bytes victimName = world.GetComponent<ThirdPersonPlayer>(victimPlayer).PlayerName;

    PlayerScore victimScore = world.GetComponent<PlayerScore>(hitEntity);
    victimScore.KilledBy = killerName;
    PlayerScore killerScore = world.GetComponent<PlayerScore>(killer);
    killerScore.Kills += 1;
    killerScore.KilledPlayer = victimName;
    // The kill feed reads a new kill as this score's victim and killer, so the killer's own name
    // stands here.
    killerScore.KilledBy = killerName;
    world.SetComponent(killer, killerScore);
    world.SetComponent(hitEntity, victimScore);
    health.PlayerDataSent = true;
    // The one line a kill leaves in the server log.
    bm::Log::Info("[Server] {0} killed {1}", killerName.View(), victimName.View());
    return true;
}

}  // namespace game
