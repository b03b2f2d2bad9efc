// Radius damage shared by grenades and rockets: the linear falloff, and the damageable entities
// an explosion reaches, each once at its nearest collider.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"
#include "engine/physics/CollisionWorld.h"

#include <vector>

namespace game {

struct ExplosionTarget {
    bm::Entity Entity;
    float Distance = 0.0f;  // to the entity's nearest collider; negative inside it
};

namespace ExplosionUtilities {

// The radius damage at `distance` from the centre: full at 0 (and inside a collider), none at
// `damageRadius` or beyond, and none at all for a zero radius.
float RadiusDamage(float maxRadiusDamage, float distance, float damageRadius);

// Every entity with a collider within `radius` of `center` (triggers included), in the order the
// query reports their first collider, each once with its smallest distance: an entity made of
// several colliders takes one share of the blast, not one per collider. `hits` is scratch space.
void CollectTargets(const bm::CollisionWorld& collisionWorld, const bm::float3& center, float radius,
                    std::vector<bm::DistanceHit>& hits, std::vector<ExplosionTarget>& targets);

}  // namespace ExplosionUtilities

}  // namespace game
