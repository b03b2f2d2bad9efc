// Small hand-placed worlds for the physics tests: an entity world whose entities carry colliders,
// and a physics world stepped from it.
#pragma once

#include "engine/ecs/Ecs.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsSystems.h"
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

namespace bm::testing {

// Builds colliders and bodies by hand and steps a physics world over them. The free functions make
// filters, materials and colliders, the fixture turns a collider into an entity, and rays are then
// cast against the collision world. Changes to entities reach that world only through the next
// step.
inline CollisionFilter Layer(uint32_t belongs, uint32_t collides = 0xFFFFFFFFu, int32_t group = 0) {
    return {belongs, collides, group};
}
inline PhysicsMaterial Response(CollisionResponsePolicy policy) { return PhysicsMaterial{policy}; }

inline Collider::Result Box(float3 size, CollisionFilter filter = {}, PhysicsMaterial material = {}) {
    return Collider::CreateBox(BoxGeometry{float3(0.0f), glm::quat(1, 0, 0, 0), size}, filter, material);
}
inline Collider::Result Sphere(float radius, CollisionFilter filter = {}, PhysicsMaterial material = {}) {
    return Collider::CreateSphere(SphereGeometry{float3(0.0f), radius}, filter, material);
}
// A standing character-like capsule: feet at the origin, `height` tall.
inline Collider::Result Capsule(float radius, float height, CollisionFilter filter = {}, PhysicsMaterial material = {}) {
    // The segment ends sit one radius inside the total height: radius 0.3 and height 1.8 give
    // centres at y = 0.3 and 1.5. The height must be at least twice the radius, or the ends swap
    // over.
    return Collider::CreateCapsule(CapsuleGeometry{float3(0, radius, 0), float3(0, height - radius, 0), radius}, filter, material);
}

class PhysicsFixture : public ::testing::Test {
protected:
    Entity AddBody(Collider::Result collider, float3 position, bool isStatic = true,
                   glm::quat rotation = glm::quat(1, 0, 0, 0), float scale = 1.0f) {
        const Entity e = world.CreateEntity();
        world.AddComponent(e, LocalTransform{position, rotation, scale});
        world.AddComponent(e, LocalToWorld{LocalTransform{position, rotation, scale}.ToMatrix()});
        // Not a fatal assertion, because those cannot be used in a function that returns a value.
        EXPECT_TRUE(SetPhysicsCollider(world, e, std::move(collider)));
        if (isStatic) world.AddComponent<PhysicsStatic>(e);
        return e;
    }
    // Both transforms are rebuilt from the position alone, so a rotation or scale given to AddBody
    // is not carried over.
    void Move(Entity e, float3 position) {
        world.SetComponent(e, LocalTransform::FromPosition(position));
        world.SetComponent(e, LocalToWorld{LocalTransform::FromPosition(position).ToMatrix()});
    }
    void Step() { physics.Step(world); }
    const CollisionWorld& Collision() const { return physics.GetCollisionWorld(); }

    World world{"PhysicsTestWorld", WorldFlags::Game | WorldFlags::Server};
    PhysicsWorld physics;
};

}  // namespace bm::testing
