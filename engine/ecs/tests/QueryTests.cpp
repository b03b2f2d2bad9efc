// Queries: matching by all / any / none, enabled bits, prefab and disabled exclusion, stable order,
// chunk iteration with change versions, and parallel iteration.
#include "engine/core/LogCapture.h"
#include "engine/ecs/BufferLookup.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <set>

namespace ecstest {
namespace {

using bm::Entity;
using bm::QueryDesc;
using bm::QueryOptions;
using bm::World;

// Five entities, one for each combination: P, PV, PT, V and PVT. None of these types is switched
// off here, so the counts depend on archetypes alone.
TEST(Query, AllAnyNoneMatchArchetypes) {
    World world("W");
    world.CreateEntity<Position>();
    world.CreateEntity<Position, Velocity>();
    world.CreateEntity<Position, Tagged>();
    world.CreateEntity<Velocity>();
    world.CreateEntity<Position, Velocity, Tagged>();
    struct Case {
        const char* name;
        QueryDesc desc;
        int expected;
    };
    // For example, "any V T" takes PV, PT, V and PVT, which makes 4. "all P any V T none T" drops
    // P for having neither, V for lacking P, and PT and PVT for the tag, which leaves PV.
    const Case cases[] = {
        {"all P", QueryDesc().WithAll<Position>(), 4},
        {"all P V", QueryDesc().WithAll<Position>().WithAllRW<Velocity>(), 2},
        {"all P none T", QueryDesc().WithAll<Position>().WithNone<Tagged>(), 2},
        {"any V T", QueryDesc().WithAny<Velocity, Tagged>(), 4},
        {"all P any V T none T", QueryDesc().WithAll<Position>().WithAny<Velocity, Tagged>().WithNone<Tagged>(), 1},
        {"none P", QueryDesc().WithAll<Velocity>().WithNone<Position>(), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(world.CreateQuery(c.desc).CalculateEntityCount(), c.expected) << c.name;
}

TEST(Query, EnabledBitsFilterEntities) {
    World world("W");
    // Despawn: enabled on 0 and 2; Simulate: enabled on 0 and 1; entity 3 has neither type.
    std::vector<Entity> e;
    world.CreateEntities<Despawn, Simulate>(3, &e);
    e.push_back(world.CreateEntity<Position>());
    world.SetEnabled<Despawn>(e[1], false);
    world.SetEnabled<Simulate>(e[2], false);
    struct Case {
        const char* name;
        QueryDesc desc;
        std::vector<int> expected;
    };
    // A switched-off component counts as missing for All, Any and None: "none Despawn" takes
    // entity 1, whose bit is off, as well as entity 3, which lacks the type. WithDisabled wants
    // the type there but off, so entity 3 fails it, and WithPresent accepts either state.
    const Case cases[] = {
        {"all Despawn", QueryDesc().WithAll<Despawn>(), {0, 2}},
        {"all both", QueryDesc().WithAll<Despawn, Simulate>(), {0}},
        {"disabled Despawn", QueryDesc().WithDisabled<Despawn>(), {1}},
        {"present Despawn", QueryDesc().WithPresent<Despawn>(), {0, 1, 2}},
        {"none Despawn", QueryDesc().WithNone<Despawn>(), {1, 3}},
        {"any", QueryDesc().WithAny<Despawn, Simulate>(), {0, 1, 2}},
        {"all Simulate none Despawn", QueryDesc().WithAll<Simulate>().WithNone<Despawn>(), {1}},
        {"ignore enabled", QueryDesc().WithAll<Despawn>().WithOptions(QueryOptions::IgnoreComponentEnabledState), {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Entity> expected;
        for (const int i : c.expected) expected.push_back(e[size_t(i)]);
        std::vector<Entity> got = world.CreateQuery(c.desc).ToEntityArray();
        std::erase_if(got, [&](Entity x) { return std::find(e.begin(), e.end(), x) == e.end(); });  // the singletons
        EXPECT_EQ(got, expected) << c.name;
        // Matches must agree with the array for a single entity. Entity 0 has both bits on, so it
        // passes "all both" but fails "disabled Despawn" and "none Despawn".
        EXPECT_EQ(world.CreateQuery(c.desc).Matches(e[0]), std::find(c.expected.begin(), c.expected.end(), 0) != c.expected.end()) << c.name;
    }
}

TEST(Query, PrefabAndDisabledNeedOptingIn) {
    World world("W");
    world.CreateEntity<Position>();
    world.CreateEntity<Position, bm::Prefab>();
    world.CreateEntity<Position, bm::Disabled>();
    struct Case {
        QueryDesc desc;
        int expected;
    };
    // Each option lets in one more entity and both together let in all three. The last case counts
    // 1 because it requires the tag, which the plain entity does not have.
    const Case cases[] = {
        {QueryDesc().WithAll<Position>(), 1},
        {QueryDesc().WithAll<Position>().WithOptions(QueryOptions::IncludePrefab), 2},
        {QueryDesc().WithAll<Position>().WithOptions(QueryOptions::IncludeDisabledEntities), 2},
        {QueryDesc().WithAll<Position>().WithOptions(QueryOptions::IncludePrefab | QueryOptions::IncludeDisabledEntities), 3},
        {QueryDesc().WithAll<Position, bm::Prefab>(), 1},  // naming the tag opts in
    };
    // The cases have no names, so the index identifies a failing one.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(world.CreateQuery(cases[i].desc).CalculateEntityCount(), cases[i].expected) << i;
}

TEST(Query, OrderIsArchetypeThenChunkThenIndex) {
    World world("W");
    std::vector<Entity> a, b;
    world.CreateEntities<Position>(3, &a);
    world.CreateEntities<Position, Velocity>(2, &b);
    // Created after the entities of b but in the first archetype, so it still comes before them in
    // the query order.
    a.push_back(world.CreateEntity<Position>());
    world.DestroyEntity(a[1]);  // the last of the chunk takes its place
    // Removing a[1] from a0 a1 a2 a3 moves a3 into its slot, giving a0 a3 a2; the second archetype
    // follows.
    const std::vector<Entity> expected = {a[0], a[3], a[2], b[0], b[1]};
    const bm::EntityQuery query = world.Query<Position>();
    EXPECT_EQ(query.ToEntityArray(), expected);
    std::vector<Entity> visited;
    query.ForEach([&](Entity e, const Position&) { visited.push_back(e); });
    EXPECT_EQ(visited, expected);

    // Over many chunks, the parallel entity index follows the same order.
    world.CreateEntities<Position>(3000);
    const std::vector<Entity> all = query.ToEntityArray();
    EXPECT_GT(query.CalculateChunkCount(), 3);
    // Sized before the run so that each callback writes an element of its own and needs no lock.
    // An index given twice or left out would show up as a mismatch with the array.
    std::vector<Entity> byIndex(all.size());
    query.RunParallel([&](Entity e, bm::EntityIndexInQuery index, const Position&) { byIndex[size_t(index.Value)] = e; });
    EXPECT_EQ(byIndex, all);
}

// Asking again, however the description is spelt, finds the one query; a query found again
// still sees archetypes made since; descriptions that differ in a list, an access mode or an
// option, and other worlds, get queries of their own.
TEST(Query, AskingAgainFindsTheSameQuery) {
    World world("W");
    World other("Other");
    // The address of the shared query data is the identity compared below. A non-const type asks
    // for write access and a const one for read access, which is why WithAllRW<Position> with
    // WithAll<Velocity> describes the same query.
    const bm::detail::QueryData* first = world.Query<Position, const Velocity>().Data();
    struct Case {
        const char* name;
        std::function<bm::EntityQuery()> ask;
        bool same;
    };
    const std::vector<Case> cases = {
        {"typed again", [&] { return world.Query<Position, const Velocity>(); }, true},
        {"typed, other order", [&] { return world.Query<const Velocity, Position>(); }, true},
        {"description", [&] { return world.CreateQuery(QueryDesc().WithAllRW<Position>().WithAll<Velocity>()); }, true},
        {"description, other order",
         [&] { return world.CreateQuery(QueryDesc().WithAll<Velocity>().WithAllRW<Position>()); }, true},
        {"velocity written", [&] { return world.Query<Position, Velocity>(); }, false},
        {"any instead of all", [&] { return world.CreateQuery(QueryDesc().WithAllRW<Position>().WithAny<Velocity>()); }, false},
        {"with an option",
         [&] {
             return world.CreateQuery(
                 QueryDesc().WithAllRW<Position>().WithAll<Velocity>().WithOptions(QueryOptions::IncludePrefab));
         }, false},
        {"other world", [&] { return other.Query<Position, const Velocity>(); }, false},
    };
    for (const Case& c : cases) {
        // The first round may create a query, the second finds it again; a description that
        // differs must not lead to the first query in either round.
        for (int round = 0; round < 2; ++round) {
            const bm::EntityQuery query = c.ask();
            EXPECT_EQ(query.Data() == first, c.same) << c.name << " round " << round;
        }
    }
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((other.Query<Position, const Velocity>().Data()->Owner), &other);

    // Made before any entity: found again, it counts what was created since.
    EXPECT_EQ((world.Query<Position, const Velocity>().CalculateEntityCount()), 0);
    int visited = 0;
    // Runs once on the empty world and twice after the entities are made, so a query kept from the
    // first call has to pick up the new archetypes.
    const auto countPositions = [&] { world.ForEach([&](const Position&) { ++visited; }); };
    countPositions();
    EXPECT_EQ(visited, 0);
    world.CreateEntities<Position, Velocity>(3);
    world.CreateEntities<Position, Velocity, Tagged>(2);
    world.CreateEntities<Position>(4);
    // The 3 and the 2 have both types; the 4 with Position alone do not count.
    EXPECT_EQ((world.Query<Position, const Velocity>().CalculateEntityCount()), 5);
    EXPECT_EQ(world.CreateQuery(QueryDesc().WithAll<Velocity>().WithAllRW<Position>().WithNone<Tagged>()).CalculateEntityCount(), 3);
    for (int round = 0; round < 2; ++round) countPositions();
    // Each of the two later passes visits 3 + 2 + 4 = 9 entities, and the pass on the empty world
    // added none.
    EXPECT_EQ(visited, 18);
}

// Many partly filled chunks over archetypes of different layouts, with and without enabled-bit
// filtering: every passing entity is visited once, in query order, and its own values are written.
TEST(Query, IterationAcrossChunksAndArchetypesKeepsOrderAndValues) {
    World world("W");
    std::vector<Entity> plain, wide, few;
    world.CreateEntities<Position, Velocity, Simulate>(2999, &plain);
    world.CreateEntities<Position, Velocity, Simulate, Health>(1501, &wide);
    world.CreateEntities<Position, Velocity, Simulate, Tagged>(5, &few);
    std::vector<Entity> created = plain;
    created.insert(created.end(), wide.begin(), wide.end());
    created.insert(created.end(), few.begin(), few.end());
    // The entity's own index serves as its value, so data written to the wrong row or chunk shows
    // up in the final sums.
    for (const Entity e : created) world.SetComponent(e, Velocity{float(e.Index), 0, 0});
    // Done before the destruction below, so the bits have to move along with the entities that
    // fill the gaps.
    for (size_t i = 0; i < created.size(); i += 3) world.SetEnabled<Simulate>(created[i], false);
    for (size_t i = 0; i < plain.size(); i += 7) world.DestroyEntity(plain[i]);  // chunks are left partly filled

    const bm::EntityQuery all = world.CreateQuery(QueryDesc().WithAllRW<Position>().WithAll<Velocity>().WithOptions(
        QueryOptions::IgnoreComponentEnabledState));
    const bm::EntityQuery simulated = world.CreateQuery(QueryDesc().WithAllRW<Position>().WithAll<Velocity, Simulate>());
    // Destroying entities has rearranged the rows, so the order is read from the query and not
    // from the creation lists.
    const std::vector<Entity> order = all.ToEntityArray();
    ASSERT_GT(all.CalculateChunkCount(), 8);
    std::vector<Entity> passing;
    // Builds the expected filtered list by asking for the bit of one entity at a time,
    // independently of the filtering done by the iteration.
    for (const Entity e : order) {
        if (world.IsEnabled<Simulate>(e)) passing.push_back(e);
    }

    const auto visit = [](const bm::EntityQuery& query, std::vector<Entity>& seen) {
        query.ForEach([&](Entity e, bm::EntityIndexInQuery index, Position& p, const Velocity& v) {
            // The index counts the entities that pass: with filtering it must run on without gaps
            // over those skipped.
            EXPECT_EQ(index.Value, int(seen.size()));
            seen.push_back(e);
            p.X += v.X;
        });
    };
    std::vector<Entity> seenAll, seenSimulated;
    visit(all, seenAll);
    visit(simulated, seenSimulated);
    EXPECT_EQ(seenAll, order);
    EXPECT_EQ(seenSimulated, passing);

    std::vector<Entity> scheduled;
    // A scheduled, non-parallel run must keep the order too. The list is filled without a lock, so
    // it may be read only after Complete.
    simulated.Schedule([&scheduled](Entity e, Position& p, const Velocity& v) {
        scheduled.push_back(e);
        p.X += v.X;
    }).Complete();
    EXPECT_EQ(scheduled, passing);
    for (const Entity e : order) {
        // An enabled entity is visited by all three runs, a disabled one only by the run that
        // ignores the bits. Entity index 10 thus ends at 30 or at 10. These whole numbers are
        // small enough for a float to hold exactly, so comparing for equality works.
        const float runs = world.IsEnabled<Simulate>(e) ? 3.0f : 1.0f;
        EXPECT_EQ(world.GetComponent<Position>(e).X, runs * float(e.Index)) << e.Index;
    }
}

TEST(Query, ParallelForEachWritesEveryEntityOnce) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position, Velocity, Despawn>(20000, &entities);
    for (size_t i = 0; i < entities.size(); ++i) {
        world.SetComponent(entities[i], Position{float(i), 0, 0});
        if (i % 3 == 0) world.SetEnabled<Despawn>(entities[i], false);
    }
    std::atomic<int> visits{0};
    const bm::EntityQuery query = world.CreateQuery(QueryDesc().WithAll<Position, Despawn>().WithAllRW<Velocity>());
    // Each call writes only its own entity's Velocity; the counter is the one thing the workers
    // share. Relaxed order is enough for it, since it is read only after Complete.
    bm::JobHandle job = query.ScheduleParallel([&visits](const Position& p, Velocity& v, const Despawn&) {
        v.X += p.X * 2;
        visits.fetch_add(1, std::memory_order_relaxed);
    });
    job.Complete();
    // The multiples of 3 from 0 to 19998 are switched off, 6667 of them, which leaves 13333
    // visits.
    EXPECT_EQ(visits.load(), 20000 - 6667);
    // The stride 997 leaves remainder 1 when divided by 3, so the samples alternate between
    // enabled and disabled entities: 997 must give 1994, while 2991 must still be 0.
    for (size_t i = 0; i < entities.size(); i += 997) {
        EXPECT_EQ(world.GetComponent<Velocity>(entities[i]).X, i % 3 == 0 ? 0.0f : float(i) * 2) << i;
    }
}

TEST(Query, ChunkIterationMarksWrittenTypesChanged) {
    World world("W");
    world.CreateEntities<Position, Velocity>(10);
    const bm::EntityQuery query = world.Query<Position, Velocity>();
    const uint32_t before = world.BumpGlobalSystemVersion();
    // The second bump puts the writes made in the loop at a later version than `before`, while the
    // values from creation stay older.
    world.BumpGlobalSystemVersion();
    int chunks = 0;
    query.ForEachChunk([&](bm::ChunkView& chunk) {
        ++chunks;
        EXPECT_EQ(chunk.Count(), 10);
        EXPECT_FALSE(chunk.IsFiltered());
        // Asking for the writable array is what marks the type changed. The query also has write
        // access to Position, but nobody asks for that array, so it must stay unmarked.
        for (Velocity& v : chunk.GetComponentsRW<Velocity>()) v.Y = 1;
        EXPECT_TRUE(chunk.DidChange<Velocity>(before));
        EXPECT_FALSE(chunk.DidChange<Position>(before));
        // A type the chunk does not have gives an empty range instead of an error.
        EXPECT_TRUE(chunk.GetComponents<Health>().empty());
    });
    // Without this count, the checks inside the callback would pass unnoticed if it were not
    // called at all.
    EXPECT_EQ(chunks, 1);
}

TEST(Query, StructuralChangesWhileIteratingAreRefused) {
    World world("W");
    const Entity e = world.CreateEntity<Position>();
    bm::LogCapture log;
    // The change is refused with a log message and not an exception: the loop finishes and the
    // entity keeps its archetype.
    world.ForEach([&](Entity entity, Position&) { world.AddComponent<Velocity>(entity); });
    EXPECT_FALSE(world.HasComponent<Velocity>(e));
    EXPECT_TRUE(log.Contains("during a query iteration"));
    world.AddComponent<Velocity>(e);  // fine again afterwards
    EXPECT_TRUE(world.HasComponent<Velocity>(e));
    // Also after a callback that threw.
    EXPECT_THROW(world.ForEach([](Position&) { throw std::runtime_error("callback"); }), std::runtime_error);
    // Succeeds only if the iteration was marked as ended while the exception unwound; otherwise
    // this change would be refused as well.
    world.AddComponent<Health>(e);
    EXPECT_TRUE(world.HasComponent<Health>(e));
}

TEST(Query, ForEachParameterOutsideTheQueryIsReported) {
    World world("W");
    world.CreateEntity<Position>();
    bm::LogCapture log;
    int calls = 0;
    // The query matches the entity, but there is no Velocity to hand to the callback, so the whole
    // iteration is dropped and the callback is not called.
    world.Query<Position>().ForEach([&](const Position&, const Velocity&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.Contains("takes Velocity, which the query does not require"));
}

}  // namespace
}  // namespace ecstest

namespace ecstest {
namespace {

TEST(Query, LookupsReachOtherEntitiesFromJobs) {
    bm::World world("W");
    std::vector<bm::Entity> targets;
    world.CreateEntities<Health>(64, &targets);
    // Target i gets health i and a single score of 10 times i, so each value tells which target it
    // was read from.
    for (size_t i = 0; i < targets.size(); ++i) {
        world.SetComponent(targets[i], Health{100, float(i)});
        world.AddBuffer<Score>(targets[i]).Add(Score{int(i) * 10});
    }
    std::vector<bm::Entity> seekers;
    world.CreateEntities<Link, Position>(64, &seekers);
    // Seeker i points at target i, except seeker 5, whose null target exercises the fallbacks in
    // the job.
    for (size_t i = 0; i < seekers.size(); ++i) world.SetComponent(seekers[i], Link{0, i == 5 ? bm::Entity::Null : targets[i]});

    const auto health = bm::GetComponentLookup<Health>(world, true);
    const auto scores = bm::GetBufferLookup<Score>(world, true);
    // The lookups are captured by value, so the job has its own copies of them.
    world.Query<const Link, Position>().RunParallel([health, scores](const Link& link, Position& p) {
        // TryGet gives a null pointer for a target without the component. The buffer has no such
        // form here, so HasBuffer must be asked before indexing.
        const Health* h = health.TryGet(link.Target);
        p.X = h ? h->CurrentHealth : -1.0f;
        p.Y = scores.HasBuffer(link.Target) ? float(scores[link.Target][0].Value) : -1.0f;
    });
    EXPECT_EQ(world.GetComponent<Position>(seekers[7]).X, 7.0f);
    EXPECT_EQ(world.GetComponent<Position>(seekers[7]).Y, 70.0f);
    EXPECT_EQ(world.GetComponent<Position>(seekers[5]).X, -1.0f);

    // Made without the `true` passed above, because this one writes. Set replaces the whole
    // component, so the maximum drops from 100 to 1.
    const auto writer = bm::GetComponentLookup<Health>(world);
    writer.Set(targets[3], Health{1, 1});
    EXPECT_EQ(world.GetComponent<Health>(targets[3]).MaxHealth, 1.0f);
}

#if BM_CHECKED
TEST(QueryDeathTest, BufferIndexingIsCheckedInCheckedBuilds) {
    // This style starts the test program afresh for the dying process instead of only forking it,
    // which matters when worker threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bm::World world("W");
    const bm::Entity e = world.CreateEntity();
    auto buffer = world.AddBuffer<Score>(e);
    buffer.Add(Score{1});
    // The buffer holds one element, so index 1 is the first one past the end. The cast to void
    // discards the result, as only the check matters.
    EXPECT_DEATH((void)buffer[1], "DynamicBuffer index 1 out of range");
}
#endif

}  // namespace
}  // namespace ecstest
