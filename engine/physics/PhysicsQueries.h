// What the collision world's queries take and give: ray, collider-cast and point-distance inputs,
// their hits, and the collector interface that decides per hit of a cast.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/math/Math.h"
#include "engine/physics/BodyTransform.h"
#include "engine/physics/ColliderKey.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsMaterial.h"

#include <glm/gtc/quaternion.hpp>

#include <limits>
#include <vector>

namespace bm {

class Collider;

// Whether a query sees trigger volumes. Hits carry their material either way, so callers can
// also pass over triggers and colliders that respond to nothing themselves.
enum class QueryInteraction : uint8_t { Default, IgnoreTriggers };

// A ray from Start to End; hit fractions are of that segment.
struct RaycastInput {
    float3 Start{0.0f};
    float3 End{0.0f};
    CollisionFilter Filter = CollisionFilter::Default();
    QueryInteraction Interaction = QueryInteraction::Default;
};

struct RaycastHit {
    float Fraction = 0.0f;
    float3 Position{0.0f};
    float3 SurfaceNormal{0.0f};
    ::bm::Entity Entity;
    int32_t RigidBodyIndex = -1;
    ::bm::ColliderKey ColliderKey;
    PhysicsMaterial Material;
};

// A convex collider swept from Start to End at Orientation; fractions are of that sweep.
struct ColliderCastInput {
    const Collider* Shape = nullptr;
    float3 Start{0.0f};
    float3 End{0.0f};
    glm::quat Orientation{1.0f, 0.0f, 0.0f, 0.0f};
    CollisionFilter Filter = CollisionFilter::Default();  // used when Shape is null (sphere and capsule helpers)
    QueryInteraction Interaction = QueryInteraction::Default;
    ::bm::Entity IgnoredEntity{};  // a body the cast passes through unexamined (the caster's own), or Null
};

struct ColliderCastHit {
    float Fraction = 0.0f;
    float3 Position{0.0f};       // the contact point on the hit surface
    float3 SurfaceNormal{0.0f};  // of the hit surface, facing the cast shape
    ::bm::Entity Entity;
    int32_t RigidBodyIndex = -1;
    ::bm::ColliderKey ColliderKey;
    PhysicsMaterial Material;
};

// Every collider within MaxDistance of Position.
struct PointDistanceInput {
    float3 Position{0.0f};
    float MaxDistance = 0.0f;
    CollisionFilter Filter = CollisionFilter::Default();
    QueryInteraction Interaction = QueryInteraction::Default;
    ::bm::Entity IgnoredEntity{};  // left out unexamined, or Null
};

struct DistanceHit {
    float Distance = 0.0f;  // negative inside a solid shape
    float3 Position{0.0f};  // the closest point on the collider's surface
    float3 SurfaceNormal{0.0f};  // the outward normal of the surface there
    ::bm::Entity Entity;
    int32_t RigidBodyIndex = -1;
    ::bm::ColliderKey ColliderKey;
    PhysicsMaterial Material;
};

// Decides, hit by hit, what a collider cast keeps. Hits arrive sorted by fraction (then body
// index, then collider key), each body's leaf at most once, only below MaxFraction().
class IColliderCastCollector {
public:
    virtual ~IColliderCastCollector() = default;
    // True when the hit was accepted.
    virtual bool AddHit(const ColliderCastHit& hit) = 0;
    virtual float MaxFraction() const { return 1.0f; }
    // Stop feeding hits after the first accepted one.
    virtual bool EarlyOutOnFirstHit() const { return false; }
};

class ClosestHitCollector : public IColliderCastCollector {
public:
    bool AddHit(const ColliderCastHit& hit) override {
        if (NumHits == 0 || hit.Fraction < ClosestHit.Fraction) ClosestHit = hit;
        ++NumHits;
        return true;
    }
    bool EarlyOutOnFirstHit() const override { return true; }
    int NumHits = 0;
    ColliderCastHit ClosestHit;
};

class AllHitsCollector : public IColliderCastCollector {
public:
    bool AddHit(const ColliderCastHit& hit) override {
        Hits.push_back(hit);
        return true;
    }
    std::vector<ColliderCastHit> Hits;
};

}  // namespace bm
