// Transforms: world matrices down hierarchies, child lists kept from parent links, override
// exclusion, and the parent-chain helper.
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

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

// A child whose matrix only feeds drawing keeps the matrix it came in with in a server's world,
// with everything below it, while its siblings follow the root; worlds that draw follow it too.
TEST(Transforms, ServersLeavePresentationOnlyChildrenWhereTheyCameIn) {
    for (const bm::WorldFlags flags : {bm::WorldFlags::Game | bm::WorldFlags::Server, bm::WorldFlags::Game | bm::WorldFlags::Client,
                                       bm::WorldFlags::Game | bm::WorldFlags::Local}) {
        World world("W", flags);
        bm::SystemRegistry registry;
        bm::RegisterEcsSystems(registry);
        world.CreateSystems(registry);
        const Entity root = world.CreateEntity<LocalTransform, LocalToWorld>();
        world.SetComponent(root, LocalTransform::FromPosition({10, 0, 0}));
        std::vector<Entity> looks, sockets;
        for (int i = 0; i < 6; ++i) {
            const Entity e = world.CreateEntity<LocalTransform, LocalToWorld>();
            world.SetComponent(e, LocalTransform::FromPosition({0, float(i), 0}));
            world.AddComponent(e, bm::Parent{root});
            if (i % 3 == 0) {
                sockets.push_back(e);
            } else {
                world.AddComponent<bm::PresentationOnlyTransform>(e);
                looks.push_back(e);
            }
        }
        const Entity below = world.CreateEntity<LocalTransform, LocalToWorld>();
        world.SetComponent(below, LocalTransform::FromPosition({0, 0, 1}));
        world.AddComponent(below, bm::Parent{looks[0]});
        const bool draws = !bm::HasAny(flags, bm::WorldFlags::Server);
        for (int frame = 0; frame < 3; ++frame) {
            world.SetComponent(root, LocalTransform::FromPosition({10.0f + float(frame), 0, 0}));
            world.Step(0.016f);
            const float x = 10.0f + float(frame);
            for (const Entity e : sockets) EXPECT_EQ(world.GetComponent<LocalToWorld>(e).Position().x, x);
            for (const Entity e : looks) EXPECT_EQ(world.GetComponent<LocalToWorld>(e).Position().x, draws ? x : 0.0f);
            EXPECT_EQ(world.GetComponent<LocalToWorld>(below).Position().x, draws ? x : 0.0f);
        }
        // Without the tag the child is computed again at once, there too.
        world.RemoveComponent<bm::PresentationOnlyTransform>(looks[1]);
        world.Step(0.016f);
        EXPECT_EQ(world.GetComponent<LocalToWorld>(looks[1]).Position(), glm::vec3(12.0f, 2.0f, 0.0f));
    }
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

// The matrix the hierarchy implies, walked from the entity up, independently of the systems.
glm::mat4 Expected(World& world, Entity e, bool forChildren) {
    const bool overridden = world.HasComponent<bm::TransformOverride>(e);
    if (overridden) return world.GetComponent<LocalToWorld>(e).Value;
    glm::mat4 parentWorld(1.0f);
    if (world.HasComponent<bm::Parent>(e)) parentWorld = Expected(world, world.GetComponent<bm::Parent>(e).Value, true);
    glm::mat4 m = parentWorld * world.GetComponent<LocalTransform>(e).ToMatrix();
    if (!forChildren && world.HasComponent<bm::PostTransformMatrix>(e)) m = m * world.GetComponent<bm::PostTransformMatrix>(e).Value;
    return m;
}

// Hundreds of hierarchies over several archetypes (so over many chunks and workers), with
// overridden and post-scaled members, re-parented, orphaned and emptied between frames: every
// matrix matches the walk up its parents, and every child list holds exactly its children in
// query order.
TEST(Transforms, LargeForestsMatchTheirHierarchyAcrossFrames) {
    World world("W");
    bm::SystemRegistry registry;
    bm::RegisterEcsSystems(registry);
    world.CreateSystems(registry);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
    std::vector<Entity> all;
    const auto make = [&](Entity parent) {
        const Entity e = world.CreateEntity<LocalTransform, LocalToWorld>();
        const glm::quat turn = glm::angleAxis(offset(random), glm::normalize(glm::vec3(offset(random), 1.0f, offset(random))));
        world.SetComponent(e, LocalTransform::FromPositionRotationScale({offset(random), offset(random), offset(random)}, turn, 1.0f + 0.1f * float(all.size() % 3)));
        switch (all.size() % 5) {
            case 1: world.AddComponent<Tagged>(e); break;
            case 2: world.AddComponent(e, bm::PostTransformMatrix{glm::scale(glm::mat4(1.0f), glm::vec3(1, 2, 1))}); break;
            case 3: world.AddComponent<Health>(e); break;
            default: break;
        }
        if (all.size() % 37 == 5) {
            world.AddComponent<bm::TransformOverride>(e);
            LocalToWorld placed;
            placed.Value[3] = glm::vec4(float(all.size()), 5, 0, 1);
            world.SetComponent(e, placed);
        }
        if (!parent.IsNull()) world.AddComponent(e, bm::Parent{parent});
        all.push_back(e);
        return e;
    };
    std::vector<Entity> roots;
    for (int r = 0; r < 300; ++r) roots.push_back(make(Entity()));
    // Interleaved creation, so that a parent's children sit in different chunks and archetypes.
    for (int level = 0; level < 4; ++level) {
        const std::vector<Entity> above = all;
        for (size_t i = 0; i < above.size(); i += 2) make(above[(i * 7919) % above.size()]);
    }

    const auto check = [&](int& checked) {
        std::map<Entity, std::vector<Entity>> lists;
        world.CreateQuery(bm::QueryDesc().WithAll<bm::Parent>()).ForEach([&](Entity e, const bm::Parent& p) { lists[p.Value].push_back(e); });
        for (const Entity e : all) {
            if (!world.Exists(e)) continue;
            const glm::mat4 expected = Expected(world, e, false);
            const glm::mat4 actual = world.GetComponent<LocalToWorld>(e).Value;
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k) ASSERT_NEAR(actual[c][k], expected[c][k], 1e-3f) << "entity " << e.Index;
            const auto it = lists.find(e);
            ASSERT_EQ(world.HasBuffer<bm::Child>(e), it != lists.end());
            if (it != lists.end()) {
                const bm::DynamicBuffer<bm::Child> children = world.GetBuffer<bm::Child>(e);
                ASSERT_EQ(children.Length(), int(it->second.size()));
                for (int k = 0; k < children.Length(); ++k) ASSERT_EQ(children[k].Value, it->second[size_t(k)]);
            }
            ++checked;
        }
    };
    // Taking a child list moves a parent to another archetype, so the order settles one update on.
    world.Step(0.016f);
    world.Step(0.016f);
    int checked = 0;
    check(checked);
    EXPECT_GT(checked, 1000);
    ASSERT_TRUE(world.HasBuffer<bm::Child>(roots[2]));

    // Moves, re-parenting, a destroyed parent (its children become roots) and a parent left
    // without children.
    for (size_t i = 0; i < all.size(); i += 3) {
        LocalTransform t = world.GetComponent<LocalTransform>(all[i]);
        t.Position.y += 1.0f;
        world.SetComponent(all[i], t);
    }
    for (size_t i = 400; i < 900; i += 11) {
        if (world.HasComponent<bm::Parent>(all[i])) world.SetComponent(all[i], bm::Parent{roots[i % roots.size()]});
    }
    const Entity gone = world.GetComponent<bm::Parent>(all[1000]).Value;
    world.DestroyEntity(gone);
    std::vector<Entity> orphaned;
    world.Query<const bm::Parent>().ForEach([&](Entity e, const bm::Parent& p) {
        if (p.Value == gone) orphaned.push_back(e);
    });
    ASSERT_FALSE(orphaned.empty());
    world.Query<const bm::Parent>().ForEach([&](Entity e, const bm::Parent& p) {
        if (p.Value == roots[2]) world.SetComponent(e, bm::Parent{roots[3]});
    });
    world.Step(0.016f);
    world.Step(0.016f);
    for (const Entity e : orphaned) EXPECT_FALSE(world.HasComponent<bm::Parent>(e));
    EXPECT_FALSE(world.HasBuffer<bm::Child>(roots[2]));
    checked = 0;
    check(checked);
    EXPECT_GT(checked, 1000);
}

// The world matrix as computing every matrix from scratch gives it, with the same operations in
// the same order: a root's own matrix, then parent times child down the chain, then the entity's
// post-transform. `forChildren` leaves the post-transform out (children do not inherit it).
glm::mat4 Recomputed(World& world, Entity e, bool forChildren) {
    if (world.HasComponent<bm::TransformOverride>(e)) return world.GetComponent<LocalToWorld>(e).Value;
    const glm::mat4 local = world.GetComponent<LocalTransform>(e).ToMatrix();
    const glm::mat4 m = world.HasComponent<bm::Parent>(e) ? Recomputed(world, world.GetComponent<bm::Parent>(e).Value, true) * local : local;
    if (forChildren || !world.HasComponent<bm::PostTransformMatrix>(e)) return m;
    return m * world.GetComponent<bm::PostTransformMatrix>(e).Value;
}

// Random forests changed a little every frame (moves, post-transforms, overridden matrices,
// re-parenting, links added and dropped, parents destroyed, entities created and moved between
// archetypes, frames with no change at all): after every frame every matrix is bit for bit the
// one a full recompute gives, and every child list holds exactly its parent's children.
TEST(Transforms, IncrementalUpdatesMatchAFullRecomputeUnderRandomChanges) {
    World world("W");
    bm::SystemRegistry registry;
    bm::RegisterEcsSystems(registry);
    world.CreateSystems(registry);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    const auto randomLocal = [&] {
        const glm::quat turn = glm::angleAxis(offset(random), glm::normalize(glm::vec3(offset(random), 1.0f, offset(random))));
        return LocalTransform::FromPositionRotationScale({offset(random), offset(random), offset(random)}, turn, 1.0f + 0.25f * offset(random) * offset(random));
    };
    std::vector<Entity> all;  // creation order; a parent is always created before its children (no loops)
    const auto pickBefore = [&](size_t limit) { return all[size_t(random()) % limit]; };
    const auto make = [&](bool child) {
        const Entity e = world.CreateEntity<LocalTransform, LocalToWorld>();
        world.SetComponent(e, randomLocal());
        if (chance(20)) world.AddComponent(e, bm::PostTransformMatrix{glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.5f + offset(random), 1.0f))});
        if (chance(25)) world.AddComponent<Tagged>(e);
        if (chance(4)) world.AddComponent<bm::TransformOverride>(e);
        if (child && !all.empty()) {
            const Entity parent = pickBefore(all.size());
            if (world.Exists(parent)) world.AddComponent(e, bm::Parent{parent});
        }
        all.push_back(e);
    };
    for (int i = 0; i < 1500; ++i) make(i >= 120 && !chance(10));

    const auto check = [&](int frame, bool orderSettled) {
        int checked = 0;
        std::map<Entity, std::vector<Entity>> lists;
        world.CreateQuery(bm::QueryDesc().WithAll<bm::Parent>()).ForEach([&](Entity e, const bm::Parent& p) { lists[p.Value].push_back(e); });
        for (const Entity e : all) {
            if (!world.Exists(e)) continue;
            const glm::mat4 expected = Recomputed(world, e, false);
            const glm::mat4 actual = world.GetComponent<LocalToWorld>(e).Value;
            ASSERT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0) << "frame " << frame << ", entity " << e.Index;
            const auto it = lists.find(e);
            ASSERT_EQ(world.HasBuffer<bm::Child>(e), it != lists.end()) << "frame " << frame << ", entity " << e.Index;
            if (it == lists.end()) continue;
            const bm::DynamicBuffer<bm::Child> children = world.GetBuffer<bm::Child>(e);
            std::vector<Entity> held;
            for (const bm::Child& c : children) held.push_back(c.Value);
            std::vector<Entity> wanted = it->second;
            if (!orderSettled) {
                std::sort(held.begin(), held.end());
                std::sort(wanted.begin(), wanted.end());
            }
            ASSERT_EQ(held, wanted) << "frame " << frame << ", entity " << e.Index;
            ++checked;
        }
        EXPECT_GT(checked, 50);
    };

    world.Step(0.016f);
    check(0, false);
    for (int frame = 1; frame <= 60; ++frame) {
        const bool quiet = frame % 10 == 0;  // nothing changes: the settled order shows
        if (!quiet) {
            for (size_t i = 0; i < all.size(); ++i) {
                const Entity e = all[i];
                if (!world.Exists(e)) continue;
                if (chance(5)) world.SetComponent(e, randomLocal());
                if (chance(1) && world.HasComponent<bm::PostTransformMatrix>(e))
                    world.SetComponent(e, bm::PostTransformMatrix{glm::scale(glm::mat4(1.0f), glm::vec3(1.0f + offset(random) * offset(random)))});
                if (chance(2) && world.HasComponent<bm::TransformOverride>(e)) {
                    LocalToWorld placed;
                    placed.Value = randomLocal().ToMatrix();
                    world.SetComponent(e, placed);
                }
                if (i > 0 && chance(1)) {
                    const Entity parent = pickBefore(i);
                    if (world.Exists(parent)) {
                        if (world.HasComponent<bm::Parent>(e)) world.SetComponent(e, bm::Parent{parent});
                        else world.AddComponent(e, bm::Parent{parent});
                    }
                }
                if (chance(1) && world.HasComponent<bm::Parent>(e)) world.RemoveComponent<bm::Parent>(e);
                if (chance(1)) {
                    if (world.HasComponent<Tagged>(e)) world.RemoveComponent<Tagged>(e);
                    else world.AddComponent<Tagged>(e);
                }
            }
            for (int k = 0; k < 6; ++k) {
                const Entity victim = pickBefore(all.size());
                if (world.Exists(victim)) world.DestroyEntity(victim);
            }
            for (int k = 0; k < 8; ++k) make(!chance(20));
            // The same value written again counts as a write, and changes nothing.
            if (chance(50)) {
                const Entity e = pickBefore(all.size());
                if (world.Exists(e)) world.SetComponent(e, world.GetComponent<LocalTransform>(e));
            }
        }
        world.Step(0.016f);
        check(frame, quiet);
    }
}

// The same moving forest stepped on one worker and on eight: every matrix and every child list is
// the same, frame for frame, so the split of the walks and of the local-matrix refills across
// workers never shows in the result.
TEST(Transforms, OneWorkerAndEightGiveTheSameMatrices) {
    const auto play = [](int workers) {
        bm::Jobs::SetWorkerCount(workers);
        World world("W");
        bm::SystemRegistry registry;
        bm::RegisterEcsSystems(registry);
        world.CreateSystems(registry);
        std::mt19937 random(99);
        std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
        const auto randomLocal = [&] {
            const glm::quat turn = glm::angleAxis(offset(random), glm::normalize(glm::vec3(offset(random), 1.0f, offset(random))));
            return LocalTransform::FromPositionRotationScale({offset(random), offset(random), offset(random)}, turn, 1.0f + 0.1f * offset(random));
        };
        std::vector<Entity> all;
        for (int i = 0; i < 3000; ++i) {
            const Entity e = world.CreateEntity<LocalTransform, LocalToWorld>();
            world.SetComponent(e, randomLocal());
            if (i % 7 == 3) world.AddComponent<Tagged>(e);
            // Roots first, then children of earlier entities, a few levels deep.
            if (i >= 200) world.AddComponent(e, bm::Parent{all[size_t(random()) % all.size()]});
            all.push_back(e);
        }
        std::vector<float> seen;
        for (int frame = 0; frame < 12; ++frame) {
            for (size_t i = 0; i < all.size(); ++i) {
                if (int(random() % 100) < 10) world.SetComponent(all[i], randomLocal());
            }
            if (frame == 5) {
                for (size_t i = 300; i < 320; ++i) world.DestroyEntity(all[i]);
            }
            world.Step(0.016f);
            for (const Entity e : all) {
                if (!world.Exists(e)) continue;
                const glm::mat4 m = world.GetComponent<LocalToWorld>(e).Value;
                seen.insert(seen.end(), &m[0][0], &m[0][0] + 16);
                if (world.HasBuffer<bm::Child>(e)) {
                    for (const bm::Child& c : world.GetBuffer<bm::Child>(e)) seen.push_back(float(c.Value.Index));
                }
            }
        }
        bm::Jobs::SetWorkerCount(0);
        return seen;
    };
    const std::vector<float> one = play(1);
    const std::vector<float> eight = play(8);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace ecstest
