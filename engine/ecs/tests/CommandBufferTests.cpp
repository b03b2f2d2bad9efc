// Command buffers: deferred entities remapped in targets, fields and buffer elements (also when
// played into another world), deterministic parallel recording, and commands whose entity is gone.
#include "engine/core/LogCapture.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

namespace ecstest {
namespace {

using bm::Entity;
using bm::EntityCommandBuffer;
using bm::World;

TEST(CommandBuffer, DeferredEntitiesAreRemappedEverywhereTheyWereWritten) {
    for (const bool otherWorld : {false, true}) {
        SCOPED_TRACE(otherWorld ? "played into another world" : "same world");
        World recordWorld("Local");
        World playWorld("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
        World& target = otherWorld ? playWorld : recordWorld;
        const Entity prefab = target.CreateEntity<bm::Prefab, Link>();
        const Entity existing = target.CreateEntity<Position>();

        EntityCommandBuffer ecb;
        const Entity a = ecb.CreateEntity();
        const Entity b = ecb.Instantiate(prefab);
        ecb.AddComponent(a, Link{1, b});
        ecb.SetComponent(b, Link{2, a});
        auto links = ecb.AddBuffer<LinkElement>(b);
        links.Add(LinkElement{a, 1});
        links.Add(LinkElement{existing, 2});
        ecb.AppendToBuffer(b, LinkElement{b, 3});
        const Entity c = ecb.CreateEntity();  // made after it is first referenced
        ecb.AppendToBuffer(b, LinkElement{c, 4});
        ecb.AddComponent<Tagged>(c);
        ecb.SetName(a, "made");
        EXPECT_TRUE(a.IsDeferred());
        ecb.Playback(target);
        EXPECT_TRUE(ecb.IsEmpty());

        const std::vector<Entity> made = target.Query<Link>().ToEntityArray();
        ASSERT_EQ(made.size(), 2u);
        const Entity realA = target.GetName(made[0]) == "made" ? made[0] : made[1];
        const Entity realB = realA == made[0] ? made[1] : made[0];
        const std::vector<Entity> tagged = target.Query<Tagged>().ToEntityArray();
        ASSERT_EQ(tagged.size(), 1u);
        EXPECT_EQ(target.GetComponent<Link>(realA).Target, realB);
        EXPECT_EQ(target.GetComponent<Link>(realB).Target, realA);
        auto buffer = target.GetBuffer<LinkElement>(realB);
        ASSERT_EQ(buffer.Length(), 4);
        EXPECT_EQ(buffer[0].Value, realA);
        EXPECT_EQ(buffer[1].Value, existing);
        EXPECT_EQ(buffer[2].Value, realB);
        EXPECT_EQ(buffer[3].Value, tagged[0]);
        EXPECT_EQ(recordWorld.Query<Link>().CalculateEntityCount(), otherWorld ? 0 : 2);
    }
}

TEST(CommandBuffer, ParallelWriterPlaysBackInSortKeyOrder) {
    auto run = [] {
        World world("W");
        std::vector<Entity> sources;
        world.CreateEntities<Position>(5000, &sources);
        EntityCommandBuffer ecb;
        EntityCommandBuffer::ParallelWriter writer = ecb.AsParallelWriter();
        world.Query<Position>().RunParallel([writer](Entity e, bm::EntityIndexInQuery index, const Position&) {
            const Entity made = writer.CreateEntity(index.Value);
            writer.AddComponent(index.Value, made, Link{index.Value, e});
        });
        ecb.Playback(world);
        std::vector<std::pair<int, Entity>> result;  // (entity index, recorded id)
        world.Query<Link>().ForEach([&](Entity e, const Link& link) { result.emplace_back(e.Index, Entity{link.Id, link.Target.Index}); });
        std::sort(result.begin(), result.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return result;
    };
    const auto first = run();
    ASSERT_EQ(first.size(), 5000u);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i].second.Index, int(i));  // creation followed the keys
    EXPECT_EQ(run(), first);
}

TEST(CommandBuffer, CommandsOnMissingEntitiesAreLoggedAndTheRestPlays) {
    World world("W");
    const Entity gone = world.CreateEntity<Position>();
    const Entity kept = world.CreateEntity<Position, Despawn>();
    EntityCommandBuffer ecb;
    ecb.SetComponent(gone, Position{1, 1, 1});
    ecb.SetComponent(kept, Position{2, 2, 2});
    ecb.SetEnabled<Despawn>(kept, false);
    ecb.RemoveComponent<Position>(kept);
    ecb.AddComponent(kept, Health{50, 25});
    world.DestroyEntity(gone);
    bm::LogCapture log;
    ecb.Playback(world);
    EXPECT_TRUE(log.Contains("does not exist"));
    EXPECT_FALSE(world.HasComponent<Position>(kept));
    EXPECT_FALSE(world.IsEnabled<Despawn>(kept));
    EXPECT_EQ(world.GetComponent<Health>(kept).CurrentHealth, 25.0f);

    EntityCommandBuffer destroy;
    destroy.DestroyEntities(world.Query<Health>());
    destroy.Playback(world);
    EXPECT_FALSE(world.Exists(kept));
}

}  // namespace
}  // namespace ecstest
