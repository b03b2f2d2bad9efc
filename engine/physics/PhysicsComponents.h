// The entity side of physics: the collider an entity carries (a shared, immutable collider
// kept alive by a managed companion), the tag of bodies that never move, and the singleton that
// hands the world's collision world to systems and jobs.
#pragma once

#include "engine/ecs/TypeRegistry.h"
#include "engine/ecs/World.h"
#include "engine/physics/Collider.h"

#include <memory>

namespace bm {

class PhysicsWorld;
class CollisionWorld;

// Read in jobs; points at the collider that PhysicsColliderBlob keeps alive on the same entity.
struct PhysicsCollider {
    const Collider* Value = nullptr;
    bool IsValid() const { return Value != nullptr; }
};
BM_COMPONENT(PhysicsCollider, BM_FIELD(Value, DontReplicate()));

// Owns the collider; copies of the entity (instances, copies to other worlds) share it.
class PhysicsColliderBlob {
public:
    std::shared_ptr<const Collider> Value;
};
BM_MANAGED_COMPONENT(PhysicsColliderBlob);

// A body whose pose is taken once (and again only when its entity changes); everything else
// with a collider is moved to its transform every step.
struct PhysicsStatic {};
BM_COMPONENT(PhysicsStatic);

// On the entity the physics build system makes in every world it runs in.
struct PhysicsWorldSingleton {
    PhysicsWorld* Physics = nullptr;
    const CollisionWorld& GetCollisionWorld() const;
};
BM_COMPONENT(PhysicsWorldSingleton, BM_FIELD(Physics, DontReplicate()));

// Gives the entity the collider (both components); false for a null collider or a gone entity.
bool SetPhysicsCollider(World& world, Entity entity, std::shared_ptr<const Collider> collider);

}  // namespace bm
