// Entities and their data in one world: lifecycle, structural moves, buffers, managed and cleanup
// components, linked groups, copies between worlds, singletons, and the process-wide world list.
#include "engine/core/LogCapture.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace ecstest {
namespace {

using bm::Entity;
using bm::World;

TEST(World, EntityHandlesAreVersioned) {
    World world("W");
    EXPECT_FALSE(world.Exists(Entity::Null));
    const Entity a = world.CreateEntity<Position>();
    EXPECT_TRUE(world.Exists(a));
    EXPECT_NE(a.Index, 0);
    world.DestroyEntity(a);
    EXPECT_FALSE(world.Exists(a));
    const Entity b = world.CreateEntity<Position>();
    EXPECT_EQ(b.Index, a.Index);  // the slot is reused...
    EXPECT_NE(b.Version, a.Version);  // ...under a new version
    EXPECT_FALSE(world.Exists(a));
    EXPECT_FALSE(world.HasComponent<Position>(a));
    EXPECT_EQ(world.EntityCount(), world.Query<Position>().CalculateEntityCount() + 5);  // + the 5 command-buffer singletons
}

// Handles without a live entity behind them, including one whose version matches its freed
// record, are refused by one-entity changes, which move nothing, even once the edges they
// would take are known.
TEST(World, StructuralChangesRefuseHandlesWithoutAnEntity) {
    World world("W");
    const Entity live = world.CreateEntity<Position>();
    ASSERT_TRUE(world.AddComponent<Health>(live));
    ASSERT_TRUE(world.RemoveComponent<Health>(live));
    const Entity gone = world.CreateEntity<Position>();
    world.DestroyEntity(gone);
    const struct {
        const char* name;
        Entity handle;
    } cases[] = {
        {"null", Entity::Null},
        {"first record's version", Entity{0, 1}},
        {"destroyed", gone},
        {"freed record's version", Entity{gone.Index, gone.Version + 1}},
        {"past the records", Entity{live.Index + 100, 1}},
        {"negative index", Entity{-3, 1}},
    };
    for (const auto& c : cases) {
        bm::LogCapture log;
        EXPECT_FALSE(world.AddComponent<Health>(c.handle)) << c.name;
        EXPECT_FALSE(world.RemoveComponent<Position>(c.handle)) << c.name;
        EXPECT_EQ(log.Count("does not exist"), 1u) << c.name;  // the add is reported
    }
    EXPECT_EQ(world.Query<Position>().CalculateEntityCount(), 1);
    EXPECT_TRUE(world.Exists(live));
    EXPECT_FALSE(world.HasComponent<Health>(live));
}

TEST(World, StructuralChangesKeepEveryOtherEntitysData) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position, Health>(5, &entities);
    for (int i = 0; i < 5; ++i) world.SetComponent(entities[size_t(i)], Position{float(i), 0, 0});
    world.SetEnabled<Despawn>(entities[0], false);  // not present: ignored

    // Move entities out of the middle of the chunk and back in different combinations.
    world.AddComponent(entities[1], Velocity{1, 2, 3});
    world.RemoveComponent<Health>(entities[3]);
    world.AddComponent<Despawn>(entities[2]);
    world.SetEnabled<Despawn>(entities[2], false);
    world.AddComponent<Tagged>(entities[2]);
    world.DestroyEntity(entities[0]);

    for (int i = 1; i < 5; ++i) EXPECT_EQ(world.GetComponent<Position>(entities[size_t(i)]).X, float(i)) << i;
    EXPECT_EQ(world.GetComponent<Velocity>(entities[1]).Z, 3.0f);
    EXPECT_FALSE(world.HasComponent<Health>(entities[3]));
    EXPECT_TRUE(world.HasComponent<Health>(entities[4]));
    EXPECT_FALSE(world.IsEnabled<Despawn>(entities[2]));  // the bit moved with the entity
    EXPECT_EQ(world.GetComponent<Health>(entities[2]).MaxHealth, 100.0f);  // type default
    EXPECT_FALSE(world.AddComponent<Velocity>(entities[1]));  // already there
}

// Values of N bytes with a default unlike zero; the second type tells two of one size apart.
template <int N, int K>
struct SizedValue {
    uint8_t V[N];
    SizedValue() {
        for (int i = 0; i < N; ++i) V[i] = uint8_t(N * 7 + K * 3 + i);
    }
};
template <int N>
struct Sized : SizedValue<N, 0> {};
template <int N>
struct SizedExtra : SizedValue<N, 1> {};
BM_COMPONENT(Sized<1>);
BM_COMPONENT(SizedExtra<1>);
BM_COMPONENT(Sized<2>);
BM_COMPONENT(SizedExtra<2>);
BM_COMPONENT(Sized<8>);
BM_COMPONENT(SizedExtra<8>);
BM_COMPONENT(Sized<3>);
BM_COMPONENT(SizedExtra<3>);
BM_COMPONENT(Sized<4>);
BM_COMPONENT(SizedExtra<4>);
BM_COMPONENT(Sized<6>);
BM_COMPONENT(SizedExtra<6>);
BM_COMPONENT(Sized<12>);
BM_COMPONENT(SizedExtra<12>);
BM_COMPONENT(Sized<16>);
BM_COMPONENT(SizedExtra<16>);
BM_COMPONENT(Sized<17>);
BM_COMPONENT(SizedExtra<17>);
BM_COMPONENT(Sized<40>);
BM_COMPONENT(SizedExtra<40>);
BM_COMPONENT(Sized<64>);
BM_COMPONENT(SizedExtra<64>);
BM_COMPONENT(Sized<100>);
BM_COMPONENT(SizedExtra<100>);

// Adds and removes of one type out of the middle of full chunks, with a kept value of the same
// size beside it: every value stays with its entity, every added one starts at the default.
template <int N>
void CheckMovesKeepValuesOfSize() {
    using Kept = Sized<N>;
    using Added = SizedExtra<N>;
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position, Kept>(700, &entities);
    const auto pattern = [](size_t e) {
        Kept value;
        for (int i = 0; i < N; ++i) value.V[i] = uint8_t(e * 31 + size_t(i));
        return value;
    };
    for (size_t e = 0; e < entities.size(); ++e) {
        world.SetComponent(entities[e], pattern(e));
        world.SetComponent(entities[e], Position{float(e), 0, 0});
    }
    for (size_t e = 0; e < entities.size(); e += 2) world.AddComponent<Added>(entities[e]);
    for (size_t e = 0; e < entities.size(); e += 3) world.RemoveComponent<Added>(entities[e]);
    for (size_t e = 1; e < entities.size(); e += 5) world.RemoveComponent<Kept>(entities[e]);
    for (size_t e = 0; e < entities.size(); ++e) {
        const Entity entity = entities[e];
        EXPECT_EQ(world.GetComponent<Position>(entity).X, float(e)) << N << " " << e;
        EXPECT_EQ(world.HasComponent<Kept>(entity), e % 5 != 1) << N << " " << e;
        if (world.HasComponent<Kept>(entity)) {
            EXPECT_EQ(std::memcmp(world.GetComponent<Kept>(entity).V, pattern(e).V, N), 0) << N << " " << e;
        }
        EXPECT_EQ(world.HasComponent<Added>(entity), e % 2 == 0 && e % 3 != 0) << N << " " << e;
        if (world.HasComponent<Added>(entity)) {
            EXPECT_EQ(std::memcmp(world.GetComponent<Added>(entity).V, Added().V, N), 0) << N << " " << e;
        }
    }
    EXPECT_EQ(world.Query<const Position>().CalculateEntityCount(), int(entities.size()));
}

TEST(World, StructuralMovesKeepValuesOfEverySize) {
    CheckMovesKeepValuesOfSize<1>();
    CheckMovesKeepValuesOfSize<2>();
    CheckMovesKeepValuesOfSize<8>();
    CheckMovesKeepValuesOfSize<3>();
    CheckMovesKeepValuesOfSize<4>();
    CheckMovesKeepValuesOfSize<6>();
    CheckMovesKeepValuesOfSize<12>();
    CheckMovesKeepValuesOfSize<16>();
    CheckMovesKeepValuesOfSize<17>();
    CheckMovesKeepValuesOfSize<40>();
    CheckMovesKeepValuesOfSize<64>();
    CheckMovesKeepValuesOfSize<100>();
}

// An edge that adds two columns of one size at once (and the single-column edges back): both
// start at their own defaults and every kept value stays with its entity.
TEST(World, AddingSeveralColumnsOfOneSizeFillsEachWithItsDefault) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position>(700, &entities);
    for (size_t e = 0; e < entities.size(); ++e) world.SetComponent(entities[e], Position{float(e), 0, 0});
    const bm::TypeIndex both[] = {bm::TypeIndexOf<Sized<4>>(), bm::TypeIndexOf<SizedExtra<4>>()};
    for (size_t e = 0; e < entities.size(); e += 2) world.AddComponents(entities[e], both);
    for (size_t e = 0; e < entities.size(); e += 3) world.RemoveComponent<Sized<4>>(entities[e]);
    for (size_t e = 0; e < entities.size(); ++e) {
        const Entity entity = entities[e];
        EXPECT_EQ(world.GetComponent<Position>(entity).X, float(e)) << e;
        EXPECT_EQ(world.HasComponent<Sized<4>>(entity), e % 2 == 0 && e % 3 != 0) << e;
        EXPECT_EQ(world.HasComponent<SizedExtra<4>>(entity), e % 2 == 0) << e;
        if (world.HasComponent<Sized<4>>(entity)) {
            EXPECT_EQ(std::memcmp(world.GetComponent<Sized<4>>(entity).V, Sized<4>().V, 4), 0) << e;
        }
        if (world.HasComponent<SizedExtra<4>>(entity)) {
            EXPECT_EQ(std::memcmp(world.GetComponent<SizedExtra<4>>(entity).V, SizedExtra<4>().V, 4), 0) << e;
        }
    }
}

// Every entity of several full chunks moved along a known edge and back, with a version bump half
// way through each pass: the chunks moved into fill one after another, the emptied ones are
// released, every chunk a move touches after the bump carries the new version, and three kept
// columns of one size keep their values.
TEST(World, KnownEdgeMovesFillAndEmptyWholeChunks) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position, Velocity, Sized<12>>(1500, &entities);
    const auto pattern = [](size_t e) {
        Sized<12> value;
        for (int i = 0; i < 12; ++i) value.V[i] = uint8_t(e * 13 + size_t(i));
        return value;
    };
    for (size_t e = 0; e < entities.size(); ++e) {
        world.SetComponent(entities[e], Position{float(e), 0, 0});
        world.SetComponent(entities[e], Velocity{0, float(e), 0});
        world.SetComponent(entities[e], pattern(e));
    }
    const bm::EntityQuery withHealth = world.CreateQuery(bm::QueryDesc().WithAll<Position, Health>());
    const bm::EntityQuery withoutHealth = world.CreateQuery(bm::QueryDesc().WithAll<Position>().WithNone<Health>());
    const auto movePass = [&](bool add) {
        const size_t half = entities.size() / 2;
        uint32_t bumped = 0;
        for (size_t e = 0; e < entities.size(); ++e) {
            if (e == half) bumped = world.BumpGlobalSystemVersion();
            ASSERT_TRUE(add ? world.AddComponent<Health>(entities[e]) : world.RemoveComponent<Health>(entities[e])) << e;
            if (e >= half) {
                const bm::Chunk* chunk = world.Record(entities[e])->Where;
                for (const uint32_t v : chunk->ChangeVersions) ASSERT_EQ(v, bumped) << add << " " << e;
            }
        }
        const bm::EntityQuery& moved = add ? withHealth : withoutHealth;
        const int capacity = world.Record(entities[0])->Where->Capacity;
        EXPECT_EQ((add ? withoutHealth : withHealth).CalculateChunkCount(), 0) << add;
        EXPECT_EQ(moved.CalculateEntityCount(), int(entities.size())) << add;
        EXPECT_EQ(moved.CalculateChunkCount(), (int(entities.size()) + capacity - 1) / capacity) << add;
        for (size_t e = 0; e < entities.size(); ++e) {
            ASSERT_EQ(world.GetComponent<Position>(entities[e]).X, float(e)) << add << " " << e;
            ASSERT_EQ(world.GetComponent<Velocity>(entities[e]).Y, float(e)) << add << " " << e;
            ASSERT_EQ(std::memcmp(world.GetComponent<Sized<12>>(entities[e]).V, pattern(e).V, 12), 0) << add << " " << e;
            if (add) {
                ASSERT_EQ(world.GetComponent<Health>(entities[e]).MaxHealth, 100.0f) << e;
                ASSERT_EQ(world.GetComponent<Health>(entities[e]).CurrentHealth, 100.0f) << e;
            }
        }
    };
    movePass(true);
    movePass(false);
}

// A chunk emptied by one archetype and taken up by another starts as a new one: no entities, every
// enabled bit of its new entities set, every column stamped with the current version.
TEST(World, ChunksEmptiedAndTakenAgainStartClean) {
    World world("W");
    std::vector<Entity> first;
    world.CreateEntities<Position, Simulate>(300, &first);
    for (const Entity e : first) world.SetEnabled<Simulate>(e, false);
    world.DestroyEntities(first);
    const uint32_t version = world.BumpGlobalSystemVersion();
    std::vector<Entity> second;
    world.CreateEntities<Velocity, Health, Simulate>(200, &second);
    const bm::Chunk* chunk = world.Record(second[0])->Where;
    EXPECT_EQ(chunk->Count, 200);
    EXPECT_EQ(chunk->Owner, world.Record(second[199])->Where->Owner);
    for (const uint32_t v : chunk->ChangeVersions) EXPECT_EQ(v, version);
    EXPECT_EQ(world.CreateQuery(bm::QueryDesc().WithAll<Velocity, Simulate>()).CalculateEntityCount(), 200);
    for (const Entity e : second) ASSERT_EQ(world.GetComponent<Health>(e).MaxHealth, 100.0f);
}

// Moves along an edge already known (the quick path) still wait for every job that may touch
// the entity, and are still refused during an iteration and in a disposed world.
TEST(World, KnownEdgeMovesWaitForJobsAndRespectIterationAndDisposal) {
    enum class Hold { ScheduledJob, KeptJob, Iteration, Disposed };
    for (const Hold hold : {Hold::ScheduledJob, Hold::KeptJob, Hold::Iteration, Hold::Disposed}) {
        World world("W");
        std::vector<Entity> entities;
        world.CreateEntities<Position>(3, &entities);
        const Entity e = entities[0];
        world.AddComponent<Velocity>(entities[1]);  // both edges built and cached
        world.RemoveComponent<Velocity>(entities[1]);
        std::atomic<bool> ran{false};
        bm::LogCapture log;
        bool added = false;
        switch (hold) {
            case Hold::ScheduledJob:
                // Writes the entity's row a while after the change is asked for: the change waits.
                world.Query<Position>().Schedule([&](Entity who, Position& p) {
                    if (who != e) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    p.X = 7;
                    ran = true;
                });
                added = world.AddComponent<Velocity>(e);
                break;
            case Hold::KeptJob:
                world.KeepJob(bm::Jobs::Schedule([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    ran = true;
                }));
                added = world.AddComponent<Velocity>(e);
                break;
            case Hold::Iteration:
                world.Query<Position>().ForEach([&](Entity who, Position&) {
                    if (who == e) added = world.AddComponent<Velocity>(e);
                });
                break;
            case Hold::Disposed:
                world.Dispose();
                added = world.AddComponent<Velocity>(e);
                break;
        }
        const int h = int(hold);
        switch (hold) {
            case Hold::ScheduledJob:
                EXPECT_TRUE(ran) << h;
                EXPECT_TRUE(added) << h;
                EXPECT_EQ(world.GetComponent<Position>(e).X, 7.0f) << h;  // the job's write moved along
                break;
            case Hold::KeptJob:
                EXPECT_TRUE(ran) << h;
                EXPECT_TRUE(added) << h;
                break;
            case Hold::Iteration:
                EXPECT_FALSE(added) << h;
                EXPECT_FALSE(world.HasComponent<Velocity>(e)) << h;
                EXPECT_TRUE(log.Contains("during a query iteration")) << h;
                EXPECT_TRUE(world.AddComponent<Velocity>(e)) << h;  // and fine once it is over
                break;
            case Hold::Disposed:
                EXPECT_FALSE(added) << h;
                EXPECT_FALSE(world.RemoveComponent<Velocity>(e)) << h;
                break;
        }
    }
}

template <int K>
struct Later {
    int32_t Value = K;
};
BM_COMPONENT(Later<0>);
BM_COMPONENT(Later<1>);
BM_COMPONENT(Later<2>);
BM_COMPONENT(Later<3>);
BM_COMPONENT(Later<4>);
BM_COMPONENT(Later<5>);
BM_COMPONENT(Later<6>);
BM_COMPONENT(Later<7>);

// An archetype's cached edges are reached from its chunks; edges for types registered later grow
// its tables while those chunks are in use, and the chunks keep finding every edge.
TEST(World, CachedEdgesStayReachableAsTheirTablesGrow) {
    World world("W");
    world.AddComponent<Later<0>>(world.CreateEntity<Position>());  // the first edge and its table
    std::vector<Entity> entities;
    world.CreateEntities<Position>(2000, &entities);  // chunks made while the table is small
    for (size_t i = 0; i < entities.size(); ++i) world.SetComponent(entities[i], Position{float(i), 0, 0});
    [&]<int... K>(std::integer_sequence<int, K...>) {
        (world.AddComponent<Later<K>>(entities[size_t(K)]), ...);          // new edges grow the table
        (world.AddComponent<Later<K>>(entities[size_t(K) + 1500]), ...);   // every edge again, from those chunks
        (world.RemoveComponent<Later<K>>(entities[size_t(K) + 1500]), ...);
        const int values[] = {world.GetComponent<Later<K>>(entities[size_t(K)]).Value...};
        const bool kept[] = {world.HasComponent<Later<K>>(entities[size_t(K) + 1500])...};
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(values[k], k);
            EXPECT_FALSE(kept[k]) << k;
        }
    }(std::make_integer_sequence<int, 8>());
    for (size_t i = 0; i < entities.size(); ++i) EXPECT_EQ(world.GetComponent<Position>(entities[i]).X, float(i)) << i;
}

TEST(World, BuffersGrowFromInlineToHeapAndCopyDeeply) {
    World world("W");
    const Entity e = world.CreateEntity();
    bm::DynamicBuffer<LinkElement> links = world.AddBuffer<LinkElement>(e);
    EXPECT_EQ(links.Capacity(), 2);
    for (int i = 0; i < 10; ++i) links.Add(LinkElement{Entity::Null, i});
    EXPECT_GE(links.Capacity(), 10);
    links.RemoveAtSwapBack(0);
    EXPECT_EQ(links.Length(), 9);
    EXPECT_EQ(links[0].Weight, 9);
    links.RemoveAt(1);
    EXPECT_EQ(links[1].Weight, 2);

    // A structural move keeps the heap block; an instantiated copy gets its own.
    world.AddComponent<Position>(e);
    const Entity copy = world.Instantiate(e);
    world.GetBuffer<LinkElement>(copy)[0].Weight = 100;
    world.GetBuffer<LinkElement>(copy).Add(LinkElement{});
    EXPECT_EQ(world.GetBuffer<LinkElement>(e)[0].Weight, 9);
    EXPECT_EQ(world.GetBuffer<LinkElement>(e).Length(), 8);
    world.GetBuffer<LinkElement>(e).Clear();
    EXPECT_EQ(world.GetBuffer<LinkElement>(copy).Length(), 9);
}

// Adding one of a buffer's own elements while the buffer grows: growing frees the block the
// argument lives in, every time the length reaches the capacity.
TEST(World, BufferAddsOfItsOwnElementsSurviveGrowth) {
    World world("W");
    const Entity e = world.CreateEntity();
    bm::DynamicBuffer<Score> scores = world.AddBuffer<Score>(e);
    scores.Add(Score{1});
    for (int i = 0; i < 200; ++i) {
        scores.Add(scores[0]);
        scores.Insert(0, scores[scores.Length() - 1]);
        ASSERT_EQ(scores[0].Value, 1) << "after " << i;
        ASSERT_EQ(scores[scores.Length() - 1].Value, 1) << "after " << i;
    }
    scores[1].Value = 5;
    const int before = scores.Length();
    scores.AddRange(scores.AsSpan());  // twice as long: grows while it copies itself
    ASSERT_EQ(scores.Length(), 2 * before);
    EXPECT_EQ(scores[before].Value, 1);
    EXPECT_EQ(scores[before + 1].Value, 5);
    EXPECT_EQ(scores[2 * before - 1].Value, 1);
}

TEST(World, ManagedComponentsAreOwnedAndCloned) {
    World world("W");
    const Entity e = world.CreateEntity();
    world.AddComponentObject(e, NameTag{"alpha", {1, 2, 3}});
    const Entity copy = world.Instantiate(e);
    world.GetComponentObject<NameTag>(copy).Text = "beta";
    EXPECT_EQ(world.GetComponentObject<NameTag>(e).Text, "alpha");
    EXPECT_EQ(world.GetComponentObject<NameTag>(copy).Pool.size(), 3u);
    world.DestroyEntity(e);  // frees its object (the sanitizer build checks)
    world.Query<NameTag>().ForEach([](NameTag& tag) { EXPECT_EQ(tag.Text, "beta"); });
}

TEST(World, CleanupComponentKeepsDestroyedEntityUntilRemoved) {
    World world("W");
    const Entity e = world.CreateEntity<Position, ConnectionState>();
    world.SetComponent(e, ConnectionState{7});
    world.AddBuffer<Score>(e).Add(Score{1});
    const bm::EntityQuery live = world.Query<Position>();
    const bm::EntityQuery cleanup = world.CreateQuery(bm::QueryDesc().WithAll<ConnectionState>().WithNone<Position>());

    world.DestroyEntity(e);
    EXPECT_TRUE(world.Exists(e));
    EXPECT_FALSE(world.HasComponent<Position>(e));
    EXPECT_FALSE(world.HasBuffer<Score>(e));
    EXPECT_EQ(live.CalculateEntityCount(), 0);
    ASSERT_EQ(cleanup.ToEntityArray(), std::vector<Entity>{e});
    EXPECT_EQ(world.GetComponent<ConnectionState>(e).Value, 7);

    world.DestroyEntity(e);  // again: nothing more happens
    EXPECT_TRUE(world.Exists(e));
    {
        bm::LogCapture log;
        EXPECT_FALSE(world.AddComponent<Position>(e));
        EXPECT_TRUE(log.Contains("only keeps its cleanup components"));
    }
    world.RemoveComponent<ConnectionState>(e);
    EXPECT_FALSE(world.Exists(e));
    EXPECT_EQ(cleanup.CalculateEntityCount(), 0);
}

// A template: a root with a child that points back at it, and a buffer on the root naming the child.
struct GroupFixture {
    World world{"W"};
    Entity root, child, outside;

    GroupFixture() {
        outside = world.CreateEntity<Position>();
        root = world.CreateEntity<bm::Prefab, Position>();
        child = world.CreateEntity<bm::Prefab, Link>();
        world.SetComponent(child, Link{1, root});
        auto links = world.AddBuffer<LinkElement>(root);
        links.Add(LinkElement{child, 1});
        links.Add(LinkElement{outside, 2});
        auto group = world.AddBuffer<bm::LinkedEntityGroup>(root);
        group.Add({root});
        group.Add({child});
    }
};

TEST(World, InstantiatingALinkedGroupRemapsInnerReferences) {
    GroupFixture f;
    const Entity copy = f.world.Instantiate(f.root);
    ASSERT_TRUE(f.world.Exists(copy));
    EXPECT_FALSE(f.world.HasComponent<bm::Prefab>(copy));
    auto group = f.world.GetBuffer<bm::LinkedEntityGroup>(copy);
    ASSERT_EQ(group.Length(), 2);
    EXPECT_EQ(group[0].Value, copy);
    const Entity childCopy = group[1].Value;
    EXPECT_NE(childCopy, f.child);
    EXPECT_FALSE(f.world.HasComponent<bm::Prefab>(childCopy));
    EXPECT_EQ(f.world.GetComponent<Link>(childCopy).Target, copy);
    auto links = f.world.GetBuffer<LinkElement>(copy);
    EXPECT_EQ(links[0].Value, childCopy);
    EXPECT_EQ(links[1].Value, f.outside);  // outside the group: unchanged
    // The template itself is untouched and still invisible to default queries.
    EXPECT_EQ(f.world.GetComponent<Link>(f.child).Target, f.root);
    EXPECT_EQ(f.world.Query<Link>().CalculateEntityCount(), 1);
}

TEST(World, DestroyingTheRootDestroysTheGroup) {
    GroupFixture f;
    const Entity copy = f.world.Instantiate(f.root);
    const Entity childCopy = f.world.GetBuffer<bm::LinkedEntityGroup>(copy)[1].Value;
    f.world.DestroyEntity(copy);
    EXPECT_FALSE(f.world.Exists(copy));
    EXPECT_FALSE(f.world.Exists(childCopy));
    EXPECT_TRUE(f.world.Exists(f.root));
    EXPECT_TRUE(f.world.Exists(f.child));
    EXPECT_TRUE(f.world.Exists(f.outside));
}

TEST(World, CopyEntitiesFromRemapsWithinTheSetAndNullsTheRest) {
    World source("Local"), target("Client", bm::WorldFlags::Game | bm::WorldFlags::Client);
    const Entity outside = source.CreateEntity<Position>();
    const Entity a = source.CreateEntity<Link, Despawn>();
    const Entity b = source.CreateEntity<Link>();
    source.SetComponent(a, Link{1, b});
    source.SetComponent(b, Link{2, outside});
    source.SetEnabled<Despawn>(a, false);
    source.AddBuffer<LinkElement>(a).Add(LinkElement{a, 5});
    source.SetName(a, "request");

    const Entity from[] = {a, b};
    const std::vector<Entity> copies = target.CopyEntitiesFrom(source, from);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(target.GetComponent<Link>(copies[0]).Target, copies[1]);
    EXPECT_EQ(target.GetComponent<Link>(copies[1]).Target, Entity::Null);
    EXPECT_EQ(target.GetBuffer<LinkElement>(copies[0])[0].Value, copies[0]);
    EXPECT_FALSE(target.IsEnabled<Despawn>(copies[0]));
    EXPECT_EQ(target.GetName(copies[0]), "request");
    EXPECT_TRUE(source.Exists(a));  // copies, not moves
    source.GetBuffer<LinkElement>(a).Clear();
    EXPECT_EQ(target.GetBuffer<LinkElement>(copies[0]).Length(), 1);
}

TEST(World, SingletonMisuseIsReported) {
    struct Case {
        int count;
        const char* message;
    };
    const Case cases[] = {{0, "no entity has it"}, {2, "2 entities have it"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        World world("W");
        for (int i = 0; i < c.count; ++i) world.CreateEntity<Resources>();
        bm::LogCapture log;
        EXPECT_FALSE(world.HasSingleton<Resources>());
        EXPECT_EQ(world.GetSingleton<Resources>().TickRate, 60);  // a default value, not a crash
        EXPECT_EQ(world.GetSingletonEntity<Resources>(), Entity::Null);
        world.SetSingleton(Resources{1});
        EXPECT_TRUE(log.Contains("GetSingleton<Resources> in world W: " + std::string(c.message)));
        EXPECT_TRUE(log.Contains("SetSingleton<Resources>"));
    }
    World world("W");
    const Entity e = world.CreateEntity<Resources>();
    world.CreateEntity<Resources, bm::Prefab>();  // templates don't count
    bm::LogCapture log;
    EXPECT_TRUE(world.HasSingleton<Resources>());
    world.GetSingletonRW<Resources>().TickRate = 30;
    EXPECT_EQ(world.GetComponent<Resources>(e).TickRate, 30);
    world.SetSingleton(Resources{20});
    EXPECT_EQ(world.GetSingleton<Resources>().TickRate, 20);
    EXPECT_EQ(world.GetSingletonEntity<Resources>(), e);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(World, MissingComponentAccessIsReportedNotFatal) {
    World world("W");
    const Entity e = world.CreateEntity<Position>();
    bm::LogCapture log;
    EXPECT_EQ(world.GetComponent<Health>(e).MaxHealth, 100.0f);
    EXPECT_TRUE(log.Contains("has no Health"));
    EXPECT_EQ(world.GetBuffer<Score>(e).Length(), 0);
    EXPECT_TRUE(log.Contains("has no buffer Score"));
}

TEST(World, NamesAndDumpUseTheDescriptions) {
    World world("W");
    const Entity e = world.CreateEntity<Health, Despawn>();
    world.SetName(e, "player");
    world.SetComponent(e, Health{100, 42.5f});
    world.SetEnabled<Despawn>(e, false);
    world.AddBuffer<Score>(e).Add(Score{3});
    const std::string dump = world.Dump(e);
    EXPECT_NE(dump.find("\"player\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Health { MaxHealth=100, CurrentHealth=42.5 }"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Despawn (disabled)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Score[1] { Value=3 }"), std::string::npos) << dump;
}

TEST(World, ProcessListKeepsCreationOrderAndDisposeLeavesIt) {
    const size_t before = World::All().size();
    auto local = std::make_unique<World>("Default World");
    auto server = std::make_unique<World>("ServerWorld", bm::WorldFlags::Game | bm::WorldFlags::Server);
    World::SetDefaultWorld(local.get());
    ASSERT_EQ(World::All().size(), before + 2);
    EXPECT_EQ(World::All()[before], local.get());
    EXPECT_EQ(World::All()[before + 1], server.get());
    EXPECT_EQ(server->GetExistingSystem<bm::PresentationSystemGroup>(), nullptr);  // servers don't present

    const Entity e = local->CreateEntity<Position>();
    local->Dispose();
    EXPECT_FALSE(local->IsCreated());
    EXPECT_FALSE(local->Exists(e));
    EXPECT_EQ(World::DefaultWorld(), nullptr);
    ASSERT_EQ(World::All().size(), before + 1);
    EXPECT_EQ(World::All()[before], server.get());
    local->Update();  // a disposed world does nothing
    EXPECT_FALSE(local->AddComponent<Velocity>(e));  // and takes no structural change
    EXPECT_FALSE(local->RemoveComponent<Position>(e));
}

}  // namespace
}  // namespace ecstest
