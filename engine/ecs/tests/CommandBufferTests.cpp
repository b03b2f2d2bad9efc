// Command buffers: deferred entities remapped in targets, fields and buffer elements (also when
// recorded by a job of one world and played into another), deterministic parallel recording, and
// commands whose entity is gone.
#include "engine/core/LogCapture.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace ecstest {
namespace {

using bm::Entity;
using bm::EntityCommandBuffer;
using bm::World;

// The same commands through the buffer itself or, from a job, through its parallel writer (one
// sort key, so they keep their order).
struct Recorder {
    // Held by reference, so the buffer must outlive the recorder, also when a job keeps the
    // recorder in a shared pointer.
    EntityCommandBuffer& ecb;
    // Empty means direct recording; once set, each method below goes through it with sort key 0.
    // Sharing one key keeps a create ahead of the commands that use its entity.
    std::optional<EntityCommandBuffer::ParallelWriter> writer;
    Recorder(EntityCommandBuffer& buffer, bool parallel) : ecb(buffer) {
        if (parallel) writer = buffer.AsParallelWriter();
    }
    Entity CreateEntity() { return writer ? writer->CreateEntity(0) : ecb.CreateEntity(); }
    Entity Instantiate(Entity prefab) { return writer ? writer->Instantiate(0, prefab) : ecb.Instantiate(prefab); }
    template <typename T>
    void AddComponent(Entity e) {
        writer ? writer->AddComponent<T>(0, e) : ecb.AddComponent<T>(e);
    }
    template <typename T>
    void AddComponent(Entity e, const T& value) {
        writer ? writer->AddComponent(0, e, value) : ecb.AddComponent(e, value);
    }
    template <typename T>
    void SetComponent(Entity e, const T& value) {
        writer ? writer->SetComponent(0, e, value) : ecb.SetComponent(e, value);
    }
    // Both paths return the same recorder type, so the caller goes on adding elements without
    // knowing which one was taken.
    template <typename T>
    bm::BufferRecorder<T> AddBuffer(Entity e) {
        return writer ? writer->AddBuffer<T>(0, e) : ecb.AddBuffer<T>(e);
    }
    template <typename T>
    void AppendToBuffer(Entity e, const T& element) {
        writer ? writer->AppendToBuffer(0, e, element) : ecb.AppendToBuffer(e, element);
    }
    void SetName(Entity e, std::string_view name) { writer ? writer->SetName(0, e, name) : ecb.SetName(e, name); }
};

TEST(CommandBuffer, DeferredEntitiesAreRemappedEverywhereTheyWereWritten) {
    for (const bool otherWorld : {false, true}) {
        SCOPED_TRACE(otherWorld ? "recorded by a job of another world" : "same world");
        World recordWorld("Local");
        World playWorld("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
        // The prefab and the existing entity must come from the world played into, since the
        // commands refer to them by their real ids.
        World& target = otherWorld ? playWorld : recordWorld;
        // The Prefab tag keeps this entity out of the plain Link query below, which must find just
        // the two entities made by the playback.
        const Entity prefab = target.CreateEntity<bm::Prefab, Link>();
        const Entity existing = target.CreateEntity<Position>();
        // The only Velocity entity: the job's callback runs once, so the sequence is recorded
        // once.
        const Entity recorder = recordWorld.CreateEntity<Velocity>();

        EntityCommandBuffer ecb;
        // Declared outside the lambda because the job fills them in on another thread; on that
        // path they are read only after Playback.
        Entity a, b, c;
        const auto record = [&](Recorder& rec) {
            a = rec.CreateEntity();
            b = rec.Instantiate(prefab);
            // a and b point at each other, so neither link can be resolved unless both ids are
            // known. Setting b's Link also replaces the value it got from the prefab.
            rec.AddComponent(a, Link{1, b});
            rec.SetComponent(b, Link{2, a});
            // The four elements end up as a, existing, b, c. The second holds a real id and must
            // come through unchanged; the last two arrive by AppendToBuffer instead of the buffer
            // recorder.
            auto links = rec.AddBuffer<LinkElement>(b);
            links.Add(LinkElement{a, 1});
            links.Add(LinkElement{existing, 2});
            rec.AppendToBuffer(b, LinkElement{b, 3});
            c = rec.CreateEntity();  // made after it is first referenced
            rec.AppendToBuffer(b, LinkElement{c, 4});
            rec.AddComponent<Tagged>(c);
            rec.SetName(a, "made");
        };
        if (otherWorld) {
            // Still recording in its own world when the playback into the other one starts.
            recordWorld.Query<const Velocity>().Schedule([&, rec = std::make_shared<Recorder>(ecb, true)](const Velocity&) {
                // The delay makes it likely that Playback is entered while nothing is recorded
                // yet, so it has to wait for this job to get the commands.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                record(*rec);
            });
        } else {
            Recorder rec(ecb, false);
            record(rec);
            EXPECT_TRUE(a.IsDeferred());
        }
        ecb.Playback(target);
        EXPECT_TRUE(ecb.IsEmpty());
        // Playback leaves the caller's handles as they were recorded, so the real entities have to
        // be looked up by query and name below.
        EXPECT_TRUE(a.IsDeferred());
        EXPECT_TRUE(recordWorld.Exists(recorder));

        const std::vector<Entity> made = target.Query<Link>().ToEntityArray();
        ASSERT_EQ(made.size(), 2u);
        // The name given while recording tells a from b, so the check does not depend on the order
        // in which the query returns them.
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
        // When the buffer is played into the other world, the recording world must gain no Link
        // entity of its own.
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
        // The position in the query is the sort key: it depends on the data and not on which
        // worker handles the entity. Create and add share the key, so they stay in order.
        world.Query<Position>().RunParallel([writer](Entity e, bm::EntityIndexInQuery index, const Position&) {
            const Entity made = writer.CreateEntity(index.Value);
            writer.AddComponent(index.Value, made, Link{index.Value, e});
        });
        ecb.Playback(world);
        std::vector<std::pair<int, Entity>> result;  // (entity index, recorded id)
        // Entity serves here as a plain pair of numbers: the key stored in Link.Id, then the index
        // of the source entity.
        world.Query<Link>().ForEach([&](Entity e, const Link& link) { result.emplace_back(e.Index, Entity{link.Id, link.Target.Index}); });
        std::sort(result.begin(), result.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return result;
    };
    const auto first = run();
    ASSERT_EQ(first.size(), 5000u);
    // Sorted by entity index, the i-th new entity must carry key i: the one with the lowest index
    // came from key 0, the next from key 1.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i].second.Index, int(i));  // creation followed the keys
    // A second world with its own thread timing must give the same list, source indices included.
    EXPECT_EQ(run(), first);
}

TEST(CommandBuffer, CommandsOnMissingEntitiesAreLoggedAndTheRestPlays) {
    World world("W");
    const Entity gone = world.CreateEntity<Position>();
    const Entity kept = world.CreateEntity<Position, Despawn>();
    EntityCommandBuffer ecb;
    // Recorded while the entity still exists; it is destroyed before playback, so the command
    // fails only when it is played.
    ecb.SetComponent(gone, Position{1, 1, 1});
    ecb.SetComponent(kept, Position{2, 2, 2});
    ecb.SetEnabled<Despawn>(kept, false);
    // Removing Position after setting it shows that the commands on one entity play in the order
    // recorded: the component must be gone at the end.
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
    // kept is the only entity with Health, which it got from the first playback, so the query
    // destroys exactly that one.
    destroy.DestroyEntities(world.Query<Health>());
    destroy.Playback(world);
    EXPECT_FALSE(world.Exists(kept));
}

}  // namespace
}  // namespace ecstest
