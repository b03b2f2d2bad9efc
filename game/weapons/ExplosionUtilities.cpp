// Radius falloff and the per-entity target list of an explosion.
#include "game/weapons/ExplosionUtilities.h"

#include <algorithm>
#include <cmath>

namespace game {

// Scales damage linearly from full at the centre to none at the radius, and reduces a sphere query
// to one target per entity. With 100 damage and a radius of 10, a distance of 2.5 gives 75.
float ExplosionUtilities::RadiusDamage(float maxRadiusDamage, float distance, float damageRadius) {
    float ratio = distance / damageRadius;
    // 0 / 0 (a zero radius) counts as the edge of the blast.
    if (std::isnan(ratio)) ratio = 1.0f;
    ratio = std::max(std::min(ratio, 1.0f), 0.0f);
    return maxRadiusDamage * (1.0f - ratio);
}

void ExplosionUtilities::CollectTargets(const bm::CollisionWorld& collisionWorld, const bm::float3& center, float radius,
                                        std::vector<bm::DistanceHit>& hits, std::vector<ExplosionTarget>& targets) {
    hits.clear();
    targets.clear();
    // Written as a negation so that NaN is turned away along with negative radii; both lists then
    // stay empty.
    if (!(radius >= 0.0f)) return;
    collisionWorld.OverlapSphere(center, radius, hits, bm::CollisionFilter::Default());
    for (const bm::DistanceHit& hit : hits) {
        // An entity hit more than once keeps its nearest distance: hits at 3 and 1 leave one
        // target at 1.
        const auto known = std::find_if(targets.begin(), targets.end(),
                                        [&hit](const ExplosionTarget& t) { return t.Entity == hit.Entity; });
        if (known == targets.end()) targets.push_back({hit.Entity, hit.Distance});
        else known->Distance = std::min(known->Distance, hit.Distance);
    }
}

}  // namespace game
