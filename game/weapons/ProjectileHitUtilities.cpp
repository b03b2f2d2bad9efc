// Projectile sweeps against the collision world.
#include "game/weapons/ProjectileHitUtilities.h"

#include <limits>

namespace game::ProjectileHitUtilities {

bool GetClosestValidHit(const std::vector<bm::RaycastHit>& hits, const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignored,
                        bm::RaycastHit& closest) {
    closest = bm::RaycastHit{};
    closest.Fraction = std::numeric_limits<float>::max();
    for (const bm::RaycastHit& hit : hits) {
        if (!(hit.Fraction < closest.Fraction) || !hit.Material.IsSolid()) continue;
        bool isIgnored = false;
        for (int i = 0; ignored.IsCreated() && i < ignored.Length() && !isIgnored; ++i) isIgnored = ignored[i].Entity == hit.Entity;
        if (!isIgnored) closest = hit;
    }
    return !closest.Entity.IsNull();
}

bool SweepClosestValidHit(const bm::CollisionWorld& collisionWorld, const bm::float3& from, const bm::float3& to,
                          const bm::DynamicBuffer<WeaponShotIgnoredEntity>& ignored, std::vector<bm::RaycastHit>& hits,
                          bm::RaycastHit& closest) {
    hits.clear();
    bm::RaycastInput input;
    input.Start = from;
    input.End = to;
    input.Filter = kWeaponRayFilter;
    collisionWorld.CastRay(input, hits);
    return GetClosestValidHit(hits, ignored, closest);
}

}  // namespace game::ProjectileHitUtilities
