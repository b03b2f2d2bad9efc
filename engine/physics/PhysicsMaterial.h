// How a collider answers contact: as a solid (optionally reporting collisions), as a trigger
// volume that only reports overlaps, or not at all.
#pragma once

#include "engine/ecs/TypeDescription.h"

#include <cstdint>

namespace bm {

enum class CollisionResponsePolicy : uint8_t {
    Collide = 0,
    CollideRaiseCollisionEvents = 1,
    RaiseTriggerEvents = 2,
    None = 3,
};

struct PhysicsMaterial {
    CollisionResponsePolicy CollisionResponse = CollisionResponsePolicy::Collide;

    // Solid for movement and weapon rays: plain collision, with or without events.
    constexpr bool IsSolid() const {
        return CollisionResponse == CollisionResponsePolicy::Collide ||
               CollisionResponse == CollisionResponsePolicy::CollideRaiseCollisionEvents;
    }
    constexpr bool IsTrigger() const { return CollisionResponse == CollisionResponsePolicy::RaiseTriggerEvents; }

    friend constexpr bool operator==(const PhysicsMaterial&, const PhysicsMaterial&) = default;
};

BM_STRUCT(PhysicsMaterial, BM_FIELD(CollisionResponse));

}  // namespace bm
