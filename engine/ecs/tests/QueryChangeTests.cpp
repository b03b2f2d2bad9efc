// Adding and removing a component for every entity of a query at once: whole chunks change
// archetype, and the entities keep their values, enabled bits and order.
#include "engine/core/LogCapture.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <functional>

namespace ecstest {
namespace {

using bm::Entity;
using bm::World;

// More entities than one chunk holds, with distinct values and every third Despawn switched off.
struct Population {
    static constexpr int kCount = 1300;
    World world{"W"};
    std::vector<Entity> entities;

    Population() {
        world.CreateEntities<Position, Despawn>(kCount, &entities);
        for (int i = 0; i < kCount; ++i) {
            world.SetComponent(entities[size_t(i)], Position{float(i), float(-i), 1});
            world.SetComponent(entities[size_t(i)], Despawn{float(i) * 0.5f});
            if (i % 3 == 0) world.SetEnabled<Despawn>(entities[size_t(i)], false);
        }
    }
    bm::EntityQuery All() { return world.CreateQuery(bm::QueryDesc().WithAll<Position>().WithPresent<Despawn>()); }
    void ExpectOriginalData() {
        for (int i = 0; i < kCount; ++i) {
            const Entity e = entities[size_t(i)];
            ASSERT_EQ(world.GetComponent<Position>(e).X, float(i)) << i;
            ASSERT_EQ(world.GetComponent<Position>(e).Y, float(-i)) << i;
            ASSERT_EQ(world.GetComponent<Despawn>(e).Timer, float(i) * 0.5f) << i;
            ASSERT_EQ(world.IsEnabled<Despawn>(e), i % 3 != 0) << i;
        }
    }
};

TEST(QueryChange, AddThenRemoveKeepsValuesEnabledBitsAndOrder) {
    struct Case {
        const char* Name;
        bm::TypeIndex Type;
        std::function<void(World&, Entity)> ExpectAdded;
    };
    const Case cases[] = {
        {"tag", bm::TypeIndexOf<Tagged>(), [](World&, Entity) {}},
        {"enableable tag", bm::TypeIndexOf<Simulate>(),
         [](World& w, Entity e) { ASSERT_TRUE(w.IsEnabled<Simulate>(e)); }},
        {"data", bm::TypeIndexOf<Health>(),
         [](World& w, Entity e) { ASSERT_EQ(w.GetComponent<Health>(e).CurrentHealth, 100.0f); }},
        {"buffer", bm::TypeIndexOf<Score>(), [](World& w, Entity e) {
             ASSERT_EQ(w.GetBuffer<Score>(e).Length(), 0);
             w.GetBuffer<Score>(e).Add(Score{e.Index});  // writable, and released on removal (asan build)
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Population p;
        const bm::EntityQuery all = p.All();
        const std::vector<Entity> before = all.ToEntityArray();
        const bm::EntityQuery withType = p.world.CreateQuery(bm::QueryDesc().WithAll(c.Type).WithPresent<Despawn>());

        p.world.AddComponent(all, c.Type);
        EXPECT_EQ(withType.ToEntityArray(), before);  // the moved entities keep their order
        for (const Entity e : p.entities) c.ExpectAdded(p.world, e);
        p.ExpectOriginalData();

        // The moved chunks stay usable one entity at a time.
        const Entity extra = p.world.CreateEntity<Position, Despawn>();
        p.world.AddComponent(extra, c.Type);
        p.world.RemoveComponent(p.entities[5], c.Type);
        p.world.DestroyEntity(p.entities[7]);
        p.world.AddComponent(p.entities[5], c.Type);
        EXPECT_EQ(withType.CalculateEntityCount(), Population::kCount);
        EXPECT_EQ(p.world.GetComponent<Position>(p.entities[5]).X, 5.0f);

        p.world.RemoveComponent(all, c.Type);
        EXPECT_EQ(withType.CalculateEntityCount(), 0);
        p.entities.erase(p.entities.begin() + 7);
        for (size_t i = 0; i < p.entities.size(); ++i) {
            ASSERT_FALSE(p.world.HasComponent(p.entities[i], c.Type));
        }
        EXPECT_EQ(p.world.GetComponent<Position>(p.entities[100]).X, 101.0f);  // after the erased one
        EXPECT_EQ(p.world.IsEnabled<Despawn>(p.entities[98]), false);        // index 99 in the original
    }
}

TEST(QueryChange, OnlyEntitiesTheQueryMatchesChange) {
    Population p;
    const Entity disabled = p.world.CreateEntity<Position, Despawn, bm::Disabled>();
    const Entity alreadyTagged = p.world.CreateEntity<Position, Despawn, Tagged>();
    // Enabled Despawn only: every third entity stays where it is, mixed chunks move entity by entity.
    const bm::EntityQuery enabled = p.world.Query<const Position, const Despawn>();
    p.world.AddComponent<Tagged>(enabled);
    p.world.AddComponent<Health>(enabled);
    for (int i = 0; i < Population::kCount; ++i) {
        ASSERT_EQ(p.world.HasComponent<Tagged>(p.entities[size_t(i)]), i % 3 != 0) << i;
        ASSERT_EQ(p.world.HasComponent<Health>(p.entities[size_t(i)]), i % 3 != 0) << i;
    }
    p.ExpectOriginalData();
    EXPECT_FALSE(p.world.HasComponent<Tagged>(disabled));
    EXPECT_TRUE(p.world.HasComponent<Tagged>(alreadyTagged));
    EXPECT_TRUE(p.world.HasComponent<Health>(alreadyTagged));
    p.world.RemoveComponent<Health>(enabled);
    EXPECT_EQ(p.world.Query<Health>().CalculateEntityCount(), 0);
    EXPECT_TRUE(p.world.HasComponent<Tagged>(alreadyTagged));
    p.ExpectOriginalData();
}

TEST(QueryChange, CleanupAndLinkedGroupRulesHold) {
    World world("W");
    std::vector<Entity> players;
    world.CreateEntities<Position, ConnectionState>(3, &players);
    world.DestroyEntity(players[0]);  // keeps only its cleanup component
    const bm::EntityQuery connections = world.Query<const ConnectionState>();
    {
        bm::LogCapture log;
        world.AddComponent<Tagged>(connections);
        EXPECT_TRUE(log.Contains("cleanup components"));
    }
    EXPECT_FALSE(world.HasComponent<Tagged>(players[0]));
    EXPECT_TRUE(world.HasComponent<Tagged>(players[1]));
    world.RemoveComponent<ConnectionState>(connections);
    EXPECT_FALSE(world.Exists(players[0]));  // its destruction completes
    EXPECT_TRUE(world.Exists(players[1]));
    EXPECT_FALSE(world.HasComponent<ConnectionState>(players[2]));

    // Group members moved by a query-wide change are still destroyed with their root.
    const Entity root = world.CreateEntity<Velocity>();
    const Entity child = world.CreateEntity<Velocity>();
    auto group = world.AddBuffer<bm::LinkedEntityGroup>(root);
    group.Add(bm::LinkedEntityGroup{root});
    group.Add(bm::LinkedEntityGroup{child});
    world.AddComponent<Health>(world.Query<const Velocity>());
    world.DestroyEntity(root);
    EXPECT_FALSE(world.Exists(child));
}

}  // namespace
}  // namespace ecstest
