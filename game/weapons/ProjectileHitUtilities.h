// The ray sweep of a projectile's step: the nearest hit on a solid collider that the projectile
// does not pass through, with the ray filter every weapon ray uses.
#pragma once

#include "engine/ecs/DynamicBuffer.h"
#include "engine/physics/CollisionWorld.h"
#include "game/weapons/WeaponShotIgnoredEntity.h"

#include <vector>

namespace game::ProjectileHitUtilities {

inline constexpr size_t kHitCapacity = 128;

// Every category, colliding with all but category 4 (which weapon rays never meet).
inline constexpr bm::CollisionFilter kWeaponRayFilter{0xFFFFFFFFu, 0xFFFFFFEFu, 0};

// The nearest hit of `hits` on a solid collider (triggers and colliders that answer nothing are
// passed through) whose entity is not in `ignored`; false when there is none.
bool GetClosestValidHit(const std::vector<bm::RaycastHit>& hits, const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignored,
                        bm::RaycastHit& closest);

// Casts from `from` to `to`, collecting every hit into `hits` (cleared first), and picks the
// closest valid one; its fraction is of the whole segment.
bool SweepClosestValidHit(const bm::CollisionWorld& collisionWorld, const bm::float3& from, const bm::float3& to,
                          const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignored, std::vector<bm::RaycastHit>& hits,
                          bm::RaycastHit& closest);

}  // namespace game::ProjectileHitUtilities
