// Shot geometry and weapon rays shared by firing, raycast hits, projectile sweeps and shot
// visuals: where a shot starts, the muzzle, the deterministic spread, and the two-step ray that
// finds what the aim points at and then what the bullet meets on its way there from the muzzle.
#pragma once

#include "engine/core/Random.h"
#include "engine/ecs/DynamicBuffer.h"
#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsQueries.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

#include <vector>

namespace bm {
class CollisionWorld;
class World;
}  // namespace bm

namespace game {

struct RigidTransform {
    bm::quaternion rot = bm::quaternion::identity();
    bm::float3 pos{0.0f};
};

// What a weapon ray found. On a miss the end point is the far end of the ray.
struct WeaponShotResult {
    bool hitFound = false;
    float hitDistance = 0.0f;
    bm::float3 hitNormal{0.0f};
    bm::Entity hitEntity;
    bm::float3 hitPosition{0.0f};
};

namespace WeaponUtilities {

// Every weapon ray and projectile sweep: all categories, all but category 4.
constexpr bm::CollisionFilter kWeaponRayFilter{0xFFFFFFFFu, 0xFFFFFFEFu, 0};

// The override's world transform when that entity has a local transform, else the muzzle's;
// walked through the hierarchy now rather than read from the last transform update.
RigidTransform GetShotSimulationOrigin(bm::World& world, bm::Entity shotOriginEntity, bm::Entity shotSimulationOriginOverride);
// The muzzle's world matrix as of the last transform update; all zeros when it has none.
bm::float4x4 GetShotMuzzleOrigin(const bm::World& world, bm::Entity shotOriginEntity);
// The aim turned by a random rotation whose size grows with the spread; `random` advances.
bm::quaternion CalculateSpreadRotation(const bm::quaternion& shotSimulationRotation, float spreadRadians, bm::Random& random);
// The generator a projectile's spread draws from: seeded by its id in every world.
inline bm::Random SpreadRandom(uint32_t projectileId) { return bm::Random::CreateFromIndex(projectileId); }

bool IsIgnored(bm::Entity entity, const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities);
// The nearest hit on a solid collider (with or without collision events) that is not ignored.
bool GetClosestValidWeaponRaycastHit(const std::vector<bm::RaycastHit>& hits,
                                     const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities,
                                     bm::RaycastHit& closestValidHit);
// The view ray finds the aim point; a second ray from the muzzle to it, when there is a muzzle,
// replaces the result by what stands in between (distance then measured from the muzzle).
WeaponShotResult CalculateTwoStepRaycastShot(const bm::float3& shotSimulationOrigin, const bm::float3* muzzleOriginPoint,
                                             const bm::float3& shotSimulationDirection, float range,
                                             const bm::CollisionWorld& collisionWorld, std::vector<bm::RaycastHit>& hits,
                                             const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities);
// One ray from the view with the default filter; hitPosition is the shot's end point either way.
WeaponShotResult CalculateIndividualRaycastShotFromCamera(const bm::float3& shotSimulationOrigin,
                                                          const bm::float3& shotSimulationDirection, float range,
                                                          const bm::CollisionWorld& collisionWorld,
                                                          std::vector<bm::RaycastHit>& hits,
                                                          const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignoredEntities);

}  // namespace WeaponUtilities

}  // namespace game
