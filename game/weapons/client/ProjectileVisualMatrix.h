// The drawn world matrix of a projectile: its simulated pose shifted by a visual offset that
// shrinks linearly to zero over the correction duration, so the projectile glides from where the
// shot was shown onto its simulated path.
#pragma once

#include "engine/ecs/Transforms.h"
#include "engine/math/Math.h"
#include "game/weapons/PrefabProjectile.h"

namespace game::ProjectileVisualMatrix {

// The part of VisualOffset still applied at the projectile's age.
bm::float3 CurrentOffset(const PrefabProjectile& projectile);

// Faces the flight: identity for a zero or vertical velocity.
glm::quat VelocityRotation(const bm::float3& velocity);

glm::mat4 Compute(const bm::LocalTransform& transform, const PrefabProjectile& projectile, const glm::quat& rotation);

}  // namespace game::ProjectileVisualMatrix
