// Resolves the rays a raycast weapon fired this tick against the collision world its holder saw
// on screen; on the server a hit lowers the target's health, respects its shield and credits a
// kill once, and in precise mode each shot's result is kept for the other clients' shot visuals.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/Entity.h"
#include "engine/ecs/EntityQuery.h"
#include "engine/net/NetworkTick.h"
#include "engine/physics/PhysicsQueries.h"
#include "game/weapons/RaycastProjectile.h"
#include "game/weapons/RaycastWeaponVisualProjectileEvent.h"
#include "game/weapons/WeaponProjectileEvent.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"
#include "game/weapons/WeaponUtilities.h"

#include <vector>

namespace bm {
class CollisionWorld;
class World;
struct PhysicsWorldHistorySingleton;
}  // namespace bm

namespace game {

struct BaseWeapon;
struct Health;

struct RaycastWeaponSimulationJob {
    bool IsServer = false;
    bm::NetworkTick ServerTick;
    uint32_t OldestAllowedVFXRequestsTick = 0;
    const bm::CollisionWorld* PhysicsWorld = nullptr;
    const bm::PhysicsWorldHistorySingleton* PhysicsWorldHistory = nullptr;

    // The oldest tick whose shot results stay recorded: `window` ticks back, and 0 while the
    // match is younger than that rather than a bound wrapped to the far end of the tick range.
    static uint32_t OldestAllowedTick(bm::NetworkTick tick, uint32_t window);

    // Every raycast weapon of `weapons` (simulated raycast weapons with their control) that fired
    // this tick, in query order and per weapon in event order.
    void Run(bm::World& world, const bm::EntityQuery& weapons);

    void ApplyDamage(bm::World& world, bm::Entity weaponEntity, bm::Entity hitEntity, const bm::float3& hitNormal,
                     const RaycastProjectile& raycastProjectile, const bm::float3& shotDirection, BaseWeapon& baseWeapon) const;
    // The kill credit; true when both characters and players were found and the kill counted.
    bool UpdatePlayerScores(bm::World& world, bm::Entity weaponEntity, bm::Entity hitEntity, Health& health) const;

    static constexpr int kShotsPerJob = 8;
    static constexpr int kVolleysPerJob = 8;

private:
    // One weapon's shots of the tick and what their rays need.
    struct Volley {
        bm::Entity Weapon;
        RaycastProjectile Projectile;
        const bm::CollisionWorld* Collision = nullptr;
        bm::DynamicBuffer<WeaponShotIgnoredEntity> Ignored;
        bm::DynamicBuffer<RaycastWeaponVisualProjectileEvent> Visuals;  // set when Precise
        int FirstShot = 0;  // its shots are shots_[FirstShot, FirstShot + ShotCount)
        int ShotCount = 0;
        bool HasMuzzle = false;
        bool Precise = false;
    };
    struct Shot {
        int Volley = 0;
        WeaponProjectileEvent Event;
    };

    // Appends the volley and shots of a weapon with events this tick when it has a projectile.
    void Gather(bm::World& world, bm::Entity weaponEntity, const bm::DynamicBuffer<WeaponProjectileEvent>& events);

    std::vector<Volley> volleys_;
    std::vector<Shot> shots_;
    std::vector<WeaponShotResult> results_;
    int precise_ = 0;  // volleys that record their shots
};

}  // namespace game
