// The ray sweep of a projectile's step: the nearest valid weapon-ray hit along its displacement.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/physics/CollisionWorld.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

#include <vector>

namespace game::ProjectileHitUtilities {

inline constexpr size_t kHitCapacity = 128;

// Casts from `from` to `to` with the weapon ray filter, collecting every hit into `hits` (cleared
// first), and picks the closest valid one; its fraction is of the whole segment.
bool SweepClosestValidHit(const bm::CollisionWorld& collisionWorld, const bm::float3& from, const bm::float3& to,
                          const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignored, std::vector<bm::RaycastHit>& hits,
                          bm::RaycastHit& closest);

}  // namespace game::ProjectileHitUtilities
