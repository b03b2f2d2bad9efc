// Projectile visual matrices.
#include "game/weapons/client/ProjectileVisualMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game::ProjectileVisualMatrix {

// Compute adds what is left of the visual offset to the simulated position and combines it with a
// rotation the caller picks, either the projectile's own or the one VelocityRotation derives.
// Nothing is stored, so the result depends only on the arguments.
bm::float3 CurrentOffset(const PrefabProjectile& projectile) {
    float t = projectile.LifetimeCounter / projectile.VisualOffsetCorrectionDuration;
    // 0 / 0 counts as done: without a duration there is nothing to blend.
    if (std::isnan(t)) t = 1.0f;
    // A positive age over a zero duration is infinity and clamps to 1, so no offset remains.
    t = std::clamp(t, 0.0f, 1.0f);
    // At age 0.25 of a 1 s duration, an offset of 2 has 1.5 left.
    return projectile.VisualOffset + (bm::float3(0.0f) - projectile.VisualOffset) * t;
}

glm::quat VelocityRotation(const bm::float3& velocity) {
    const float lengthSq = bm::math::lengthsq(velocity);
    const bm::float3 direction = lengthSq > std::numeric_limits<float>::min() ? velocity / std::sqrt(lengthSq) : bm::float3(0.0f);
    const bm::quaternion q = bm::quaternion::LookRotationSafe(direction, bm::float3(0.0f, 1.0f, 0.0f));
    return glm::quat(q.value.w, q.value.x, q.value.y, q.value.z);
}

glm::mat4 Compute(const bm::LocalTransform& transform, const PrefabProjectile& projectile, const glm::quat& rotation) {
    const bm::LocalTransform posed{transform.Position + CurrentOffset(projectile), rotation, transform.Scale};
    return posed.ToMatrix();
}

}  // namespace game::ProjectileVisualMatrix
