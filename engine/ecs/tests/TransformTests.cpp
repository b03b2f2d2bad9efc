// Transforms: world matrices down hierarchies, child lists kept from parent links, override
// exclusion, and the parent-chain helper.
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ecstest {
namespace {

using bm::Entity;
using bm::LocalToWorld;
using bm::LocalTransform;
using bm::World;

void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

struct TransformFixture {
    World world{"W"};
    Entity root, child, grandchild;

    TransformFixture() {
        bm::SystemRegistry registry;
        bm::RegisterEcsSystems(registry);
        world.CreateSystems(registry);
        // Root at (10,0,0) turned 90 degrees about Y (left-handed: +Z turns to +X), scale 2.
        root = world.CreateEntity<LocalTransform, LocalToWorld>();
        world.SetComponent(root, LocalTransform::FromPositionRotationScale({10, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)), 2));
        child = world.CreateEntity<LocalTransform, LocalToWorld>();
        world.SetComponent(child, LocalTransform::FromPosition({0, 0, 1}));
        world.AddComponent(child, bm::Parent{root});
        grandchild = world.CreateEntity<LocalTransform, LocalToWorld>();
        world.SetComponent(grandchild, LocalTransform::FromPosition({0, 1, 0}));
        world.AddComponent(grandchild, bm::Parent{child});
    }
};

TEST(Transforms, WorldMatricesFollowTheHierarchy) {
    TransformFixture f;
    f.world.Step(0.016f);
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.root).Position(), {10, 0, 0});
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.child).Position(), {12, 0, 0});  // +Z of the root is +X, scaled by 2
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.grandchild).Position(), {12, 2, 0});
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.child).Forward(), {2, 0, 0});
    ASSERT_EQ(f.world.GetBuffer<bm::Child>(f.root).Length(), 1);
    EXPECT_EQ(f.world.GetBuffer<bm::Child>(f.root)[0].Value, f.child);
    ExpectNear(glm::vec3(bm::ComputeWorldTransformMatrix(f.world, f.grandchild)[3]), {12, 2, 0});

    // Re-parenting updates the child lists on the next update.
    f.world.RemoveComponent<bm::Parent>(f.grandchild);
    f.world.Step(0.016f);
    EXPECT_FALSE(f.world.HasBuffer<bm::Child>(f.child));
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.grandchild).Position(), {0, 1, 0});
}

TEST(Transforms, OverriddenEntitiesKeepTheirMatrixAndChildrenFollowIt) {
    TransformFixture f;
    f.world.AddComponent<bm::TransformOverride>(f.child);
    LocalToWorld placed;
    placed.Value[3] = glm::vec4(0, 50, 0, 1);
    f.world.SetComponent(f.child, placed);
    f.world.Step(0.016f);
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.child).Position(), {0, 50, 0});
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.grandchild).Position(), {0, 51, 0});

    f.world.AddComponent<bm::TransformOverride>(f.root);
    f.world.SetComponent(f.root, placed);
    f.world.Step(0.016f);
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.root).Position(), {0, 50, 0});
}

TEST(Transforms, PostTransformMatrixScalesOnlyItsEntity) {
    TransformFixture f;
    f.world.AddComponent(f.root, bm::PostTransformMatrix{glm::scale(glm::mat4(1.0f), glm::vec3(1, 3, 1))});
    f.world.Step(0.016f);
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.root).Up(), {0, 6, 0});
    ExpectNear(f.world.GetComponent<LocalToWorld>(f.grandchild).Position(), {12, 2, 0});
}

}  // namespace
}  // namespace ecstest
