// The physics world of one entity world: a Bullet collision world whose bodies follow the
// entities that carry colliders, stepped once per physics step. A step brings static bodies in
// (once, and again only when they change), moves the others to their transforms, then finds the
// step's trigger and collision pairs; filters are enforced in Bullet's broadphase pair filter and
// in the dispatcher's narrowphase test. Body indices: static bodies first, in query order, then
// moving ones. Main thread only; queries go through GetCollisionWorld().
#pragma once

#include "engine/ecs/World.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/physics/PhysicsEvents.h"

#include <memory>
#include <span>
#include <vector>

struct btDbvtProxy;

namespace bm {

class PhysicsWorld {
public:
    // Contact points farther apart than this do not count as touching.
    static constexpr float kContactTolerance = 1e-3f;

    // How a step finds its pairs: looking around the bodies that raise events only (the default),
    // or Bullet's crossing of every moving body with every body, the reference the first matches.
    enum class PairSearch : uint8_t { EventBodies, AllBodies };

    explicit PhysicsWorld(PairSearch search = PairSearch::EventBodies);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // SyncBodies, then FindPairs.
    void Step(World& world);
    void SyncBodies(World& world);
    void FindPairs();

    const CollisionWorld& GetCollisionWorld() const { return view_; }
    std::span<const RigidBody> Bodies() const { return bodies_; }
    int NumStaticBodies() const { return numStatic_; }
    int NumMovingBodies() const { return int(bodies_.size()) - numStatic_; }
    // What keeps a body's collider and shapes alive, for copies that outlive the step.
    std::shared_ptr<const Collider> ColliderOf(int bodyIndex) const;
    std::shared_ptr<const ColliderShape> ShapeOf(int bodyIndex) const;
    // The box the body's leaf has in the trees (padded, and grown ahead of a moving body); false
    // for a body that is not in them.
    bool BroadphaseBox(int bodyIndex, float3& lo, float3& hi) const;
    // The body's own box at its pose (padded by the contact threshold, not grown ahead), which
    // its leaf's box holds; false for a body that is not in the trees.
    bool BodyBox(int bodyIndex, float3& lo, float3& hi) const;

    // The pairs of the last FindPairs, sorted by (body A, body B, key A, key B).
    std::span<const TriggerEvent> TriggerEvents() const { return triggerEvents_; }
    std::span<const CollisionEvent> CollisionEvents() const { return collisionEvents_; }
    std::span<const ContactPoint> ContactPoints(const CollisionEvent& event) const;
    CollisionEventDetails CalculateDetails(const CollisionEvent& event) const;
    // How many times the static bodies were (re)built: stays put while the scenery does.
    int StaticBuildCount() const { return staticBuilds_; }
    // Changes whenever a static body is built, rebuilt or moved: what was read of the static
    // bodies (and of their boxes in the trees) at one value still holds at the same value.
    uint64_t StaticsVersion() const { return staticsVersion_; }

    struct Impl;

private:
    // The body's proxy in the broadphase, with its leaf; null for a body that is not in the trees.
    const btDbvtProxy* ProxyOf(int bodyIndex) const;
    void SyncStatic(World& world);
    void SyncMoving(World& world);
    void RefreshView();

    std::unique_ptr<Impl> impl_;
    std::vector<RigidBody> bodies_;
    int numStatic_ = 0;
    int staticBuilds_ = 0;
    uint64_t staticsVersion_ = 0;
    CollisionWorld view_;
    std::vector<TriggerEvent> triggerEvents_;
    std::vector<CollisionEvent> collisionEvents_;
    std::vector<ContactPoint> contactPoints_;
};

}  // namespace bm
