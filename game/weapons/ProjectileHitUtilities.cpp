// Projectile sweeps against the collision world.
#include "game/weapons/ProjectileHitUtilities.h"

#include "game/weapons/WeaponUtilities.h"

namespace game::ProjectileHitUtilities {

// Casts one ray along the projectile's step and leaves the choice among the hits to
// WeaponUtilities, so projectiles follow the same filter and validity rules as weapon rays. The
// result is false when no valid hit remains.
bool SweepClosestValidHit(const bm::CollisionWorld& collisionWorld, const bm::float3& from, const bm::float3& to,
                          const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignored, std::vector<bm::RaycastHit>& hits,
                          bm::RaycastHit& closest) {
    // The caller's vector is reused between sweeps, so it is emptied to keep an earlier step's
    // hits out of this choice.
    hits.clear();
    bm::RaycastInput input;
    input.Start = from;
    input.End = to;
    input.Filter = WeaponUtilities::kWeaponRayFilter;
    collisionWorld.CastRay(input, hits);
    return WeaponUtilities::GetClosestValidWeaponRaycastHit(hits, ignored, closest);
}

}  // namespace game::ProjectileHitUtilities
