// The read side of a physics world: its bodies and every query the game asks (rays, collider
// casts, point distances). Hit order is always sorted (fraction or distance, then body index, then
// collider key), never Bullet's traversal order.
//
// Threads: a CollisionWorld is immutable between physics steps. Any number of jobs may query it
// (and history views of it) at the same time, as long as no step runs meanwhile; the physics
// group steps it on the main thread, and systems complete their query jobs before they return.
#pragma once

#include "engine/ecs/Entity.h"
#include "engine/physics/BodyTransform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsQueries.h"

#include <span>
#include <vector>

struct btDbvt;
struct btDbvtNode;

namespace bm {

// One body as queries see it.
struct RigidBody {
    ::bm::Entity Entity;
    const ::bm::Collider* Collider = nullptr;
    BodyTransform WorldFromBody;
    float Scale = 1.0f;
    bool IsStatic = false;
    int32_t Index = -1;  // its index in the physics world of the step it was taken from
    const ColliderShape* Shape = nullptr;  // Bullet's shapes at Scale
};

class CollisionWorld;

// The bodies one walk of a world's trees meets for a box, kept for many queries that lie inside
// that box (a character's queries within one step). A query whose own box lies inside meets, from
// the list, exactly the bodies its own walk would, in the same order; one that reaches outside
// walks the trees again, for its own box grown by Margin together with the box the list held, and
// keeps that. Valid until the world it came from is stepped; Clear before it is used with another
// step's world.
class BodyCandidates {
public:
    // The room a new walk leaves around the query that needed it.
    float Margin = 0.25f;

    void Clear() {
        entries_.clear();
        world_ = nullptr;
    }
    // Whether a query in `world` whose box is [lo, hi] is answered from the list.
    bool Covers(const CollisionWorld& world, const float3& lo, const float3& hi) const {
        return world_ == &world && lo.x >= lo_.x && lo.y >= lo_.y && lo.z >= lo_.z && hi.x <= hi_.x && hi.y <= hi_.y && hi.z <= hi_.z;
    }
    size_t Size() const { return entries_.size(); }
    // How many walks of the trees filled it since it was made.
    int Walks() const { return walks_; }

private:
    friend class CollisionWorld;
    struct Entry {
        const RigidBody* Body;
        const btDbvtNode* Leaf;
    };
    std::vector<Entry> entries_;
    const CollisionWorld* world_ = nullptr;
    float3 lo_{0.0f}, hi_{0.0f};
    int walks_ = 0;
};

class CollisionWorld {
public:
    // Every body of this view, by index; null for an index it does not hold.
    const RigidBody* GetBody(int index) const;
    int NumBodies() const;

    // The closest hit; false (hit untouched) for none, a NaN input or a zero-length ray.
    bool CastRay(const RaycastInput& input, RaycastHit& closestHit) const;
    // Appends every hit (the closest per body leaf), sorted; false for none.
    bool CastRay(const RaycastInput& input, std::vector<RaycastHit>& allHits) const;
    // Appends the start of the list CastRay gives, less the hits on `ignored` (not tested at all):
    // every hit up to `slack` metres past the nearest one (every hit when there is none). Bodies
    // lying farther along are never tested, so a long ray that soon meets something costs little.
    bool CastRayNearest(const RaycastInput& input, ::bm::Entity ignored, float slack, std::vector<RaycastHit>& hits) const;
    // The same list less every hit farther than `within` metres along the ray; bodies that start
    // past it are never tested. The hits kept are exactly those of the whole ray.
    bool CastRayNearest(const RaycastInput& input, ::bm::Entity ignored, float slack, float within, std::vector<RaycastHit>& hits) const;
    // Whether the ray crosses the box of a body that `accept(const RigidBody&)` takes, among the
    // bodies CastRay would test, stopping at the first; no narrow phase. Every body CastRay or
    // CastRayNearest meets has its box crossed, so false means none of the accepted is met.
    template <typename Accept>
    bool RayCrossesBoxOf(const RaycastInput& input, const Accept& accept) const {
        return RayCrossesBoxOf(input, [](const void* f, const RigidBody& body) { return bool((*static_cast<const Accept*>(f))(body)); },
                               &accept);
    }

    // Sweeps input.Shape (convex) and offers each hit to the collector in order; true when it
    // accepted any. Bodies the shape already overlaps where it starts are not met (ask
    // CalculateDistance for those).
    bool CastCollider(const ColliderCastInput& input, IColliderCastCollector& collector) const;
    // A sphere of `radius` from `center` along `direction` for `maxDistance`; fractions are of
    // maxDistance.
    bool SphereCast(const float3& center, float radius, const float3& direction, float maxDistance,
                    IColliderCastCollector& collector, CollisionFilter filter = CollisionFilter::Default(),
                    QueryInteraction interaction = QueryInteraction::Default) const;
    // A capsule between point1 and point2 (the end-sphere centres) swept like SphereCast.
    bool CapsuleCast(const float3& point1, const float3& point2, float radius, const float3& direction, float maxDistance,
                     IColliderCastCollector& collector, CollisionFilter filter = CollisionFilter::Default(),
                     QueryInteraction interaction = QueryInteraction::Default) const;

    // Appends, for each entity with a collider within MaxDistance, its closest leaf (signed
    // distance, negative inside), sorted by distance; false for none.
    bool CalculateDistance(const PointDistanceInput& input, std::vector<DistanceHit>& hits) const;
    // CalculateDistance for each input, from one walk of the trees: hits[i] gets what input i
    // would append (hits must be as long as inputs).
    void CalculateDistances(std::span<const PointDistanceInput> inputs, std::span<std::vector<DistanceHit>> hits) const;
    bool OverlapSphere(const float3& center, float radius, std::vector<DistanceHit>& hits,
                       CollisionFilter filter = CollisionFilter::Default(),
                       QueryInteraction interaction = QueryInteraction::Default) const {
        return CalculateDistance(PointDistanceInput{center, radius, filter, interaction}, hits);
    }

    // Appends every body whose tree leaf meets the box, in the order the queries' own walks meet
    // them; a query inside the box can meet no other body.
    void BodiesInBox(const float3& aabbMin, const float3& aabbMax, std::vector<const RigidBody*>& bodies) const;

    // The same answers as the calls above, with the trees' candidates taken from `near` where it
    // covers the query (and walked into it where it does not): the hits, their order and what a
    // collector is offered are the very same.
    bool CastCollider(const ColliderCastInput& input, IColliderCastCollector& collector, BodyCandidates& near) const;
    bool CastRay(const RaycastInput& input, RaycastHit& closestHit, BodyCandidates& near) const;
    void CalculateDistances(std::span<const PointDistanceInput> inputs, std::span<std::vector<DistanceHit>> hits,
                            BodyCandidates& near) const;
    void BodiesInBox(const float3& aabbMin, const float3& aabbMax, std::vector<const RigidBody*>& bodies, BodyCandidates& near) const;

    // Where a body comes from: a Bullet tree whose leaves name bodies of a list.
    struct Layer {
        const btDbvt* Trees[2] = {nullptr, nullptr};
        const std::vector<RigidBody>* Bodies = nullptr;
        bool LeavesAreProxies = false;  // broadphase proxies (their object's user index) or plain indices
        bool StaticOnly = false;        // only the static bodies of this layer
    };
    void SetLayers(const Layer* layers, int count);
    std::span<const Layer> Layers() const { return {layers_, size_t(layerCount_)}; }

private:
    bool RayCrossesBoxOf(const RaycastInput& input, bool (*accept)(const void*, const RigidBody&), const void* context) const;
    template <typename Visit>
    void ForEachCandidate(const float3& aabbMin, const float3& aabbMax, Visit&& visit) const;
    // visit(body, leaf) for every leaf meeting the box, from `near` (gathered into it first when it
    // does not cover the box) or from the trees when `near` is null.
    template <typename Visit>
    void ForEachLeaf(const float3& aabbMin, const float3& aabbMax, BodyCandidates* near, Visit&& visit) const;
    void Gather(const float3& aabbMin, const float3& aabbMax, BodyCandidates& near) const;
    void CalculateDistancesFrom(std::span<const PointDistanceInput> inputs, std::span<std::vector<DistanceHit>> hits,
                                BodyCandidates* near) const;
    template <typename Visit>
    void ForEachRayCandidate(const float3& from, const float3& to, Visit&& visit) const;

    Layer layers_[2];
    int layerCount_ = 0;
};

// A cast against one body only, at the pose the body carries (copy it and move the copy to cast
// against it elsewhere). Same rules as CollisionWorld::CastCollider.
bool CastColliderAgainstBody(const RigidBody& body, const ColliderCastInput& input, IColliderCastCollector& collector);
bool SphereCastAgainstBody(const RigidBody& body, const float3& center, float radius, const float3& direction, float maxDistance,
                           IColliderCastCollector& collector, CollisionFilter filter = CollisionFilter::Default(),
                           QueryInteraction interaction = QueryInteraction::Default);

}  // namespace bm
