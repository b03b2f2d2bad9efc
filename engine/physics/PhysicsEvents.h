// The contact and trigger pairs one physics step found, as a stateful-events system reads them:
// the two entities (A has the lower body index), their body indices and leaf collider keys, and
// for collisions the normal and the contact points.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"
#include "engine/physics/ColliderKey.h"

#include <cstdint>

namespace bm {

// Two leaves overlap and at least one of them is a trigger volume.
struct TriggerEvent {
    Entity EntityA;
    Entity EntityB;
    int32_t BodyIndexA = -1;
    int32_t BodyIndexB = -1;
    ColliderKey ColliderKeyA;
    ColliderKey ColliderKeyB;
};

// Two solid leaves touch and at least one of them raises collision events.
struct CollisionEvent {
    Entity EntityA;
    Entity EntityB;
    int32_t BodyIndexA = -1;
    int32_t BodyIndexB = -1;
    ColliderKey ColliderKeyA;
    ColliderKey ColliderKeyB;
    float3 Normal{0.0f};  // from B toward A
    float Distance = 0.0f;  // of the deepest contact point (negative: penetration)
    int32_t FirstContactPoint = 0;  // into the step's contact points
    int32_t NumContactPoints = 0;
};

struct ContactPoint {
    float3 Position{0.0f};  // on B's surface
    float Distance = 0.0f;
};

// What a collision event's details hold. Bodies here never move by impulses, so the estimated
// impulse is always 0.
struct CollisionEventDetails {
    int32_t NumberOfContactPoints = 0;
    float EstimatedImpulse = 0.0f;
    float3 AverageContactPointPosition{0.0f};
};

}  // namespace bm
