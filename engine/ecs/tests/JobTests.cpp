// Jobs on the worker pool: a job waiting for another holds back nothing scheduled after it, lookups
// flip enabled bits of one chunk from many workers at once, and reads of enabled bits wait for
// the jobs that may be flipping them; background work runs each item once and its last step
// after them all, on threads of idle priority, even when nobody waits for it.
#include "engine/ecs/BackgroundJob.h"
#include "engine/ecs/SmallRuns.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace ecstest {
namespace {

using bm::Entity;
using bm::JobHandle;
using bm::World;

// Waits until `gate` opens, for a few seconds at most, so that a fault shows as a failure and not
// as a hang.
bool WaitForGate(const std::atomic<bool>& gate) {
    for (int i = 0; i < 5000 && !gate.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gate.load();
}

TEST(Jobs, AJobWaitingForAnotherHoldsBackNoIndependentJob) {
    World server("Server"), client("Client");
    server.CreateEntity<Position>();
    client.CreateEntity<Position>();
    // The first server job can only finish once the client's job has run; the second server job
    // follows the first (every job of a world follows the ones still running there).
    std::atomic<bool> open{false}, sawOpen{false}, firstDone{false}, secondAfterFirst{false};
    server.Query<Position>().Schedule([&](Position&) {
        sawOpen = WaitForGate(open);
        firstDone = true;
    });
    server.Query<Position>().Schedule([&](Position&) { secondAfterFirst = firstDone.load(); });
    client.Query<Position>().Schedule([&](Position&) { open = true; });
    server.CompleteAllJobs();
    client.CompleteAllJobs();
    EXPECT_TRUE(sawOpen);
    EXPECT_TRUE(secondAfterFirst);

    // Plain jobs: a dependency given explicitly, through a combined handle.
    std::atomic<int> order{0};
    int seenA = -1, seenB = -1, seenC = -1;
    const JobHandle a = bm::Jobs::Schedule([&] { seenA = order++; });
    const JobHandle b = bm::Jobs::Schedule([&] { seenB = order++; }, a);
    const JobHandle c = bm::Jobs::Schedule([&] { seenC = order++; }, JobHandle::Combine(a, b));
    c.Complete();
    EXPECT_EQ(seenA, 0);
    EXPECT_EQ(seenB, 1);
    EXPECT_EQ(seenC, 2);
    EXPECT_TRUE(a.IsCompleted() && b.IsCompleted());
}

TEST(Jobs, AFailingJobStillReleasesTheJobsAfterItAndIsReportedOnComplete) {
    std::atomic<bool> ran{false};
    const JobHandle failing = bm::Jobs::Schedule([] { throw std::runtime_error("boom"); });
    const JobHandle after = bm::Jobs::Schedule([&] { ran = true; }, failing);
    after.Complete();
    EXPECT_TRUE(ran);
    EXPECT_THROW(failing.Complete(), std::runtime_error);
}

TEST(Jobs, LookupsFlipBitsOfOneChunkFromParallelJobsWithoutLosingAny) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Despawn>(256, &entities);  // one chunk: four words of enabled bits
    ASSERT_EQ(world.Query<Despawn>().CalculateChunkCount(), 1);
    const auto lookup = bm::GetComponentLookup<Despawn>(world);
    // Every worker flips its own entities on and off, ending off, while the others do the same
    // to the other bits of the same words.
    bm::Jobs::ScheduleParallelFor(int(entities.size()), 1, [&](int begin, int end) {
        for (int round = 0; round < 2001; ++round) {
            for (int i = begin; i < end; ++i) lookup.SetEnabled(entities[size_t(i)], round % 2 == 1);
        }
    }).Complete();
    int enabled = 0;
    for (const Entity e : entities) enabled += world.IsEnabled<Despawn>(e) ? 1 : 0;
    EXPECT_EQ(enabled, 0);
}

TEST(Jobs, ReadsOfEnabledBitsWaitForTheJobsFlippingThem) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position, Despawn>(100, &entities);
    const auto lookup = bm::GetComponentLookup<Despawn>(world);
    const bm::EntityQuery despawning = world.Query<Despawn>();
    ASSERT_FALSE(despawning.IsEmpty());
    for (const bool useIsEmpty : {true, false}) {
        SCOPED_TRACE(useIsEmpty ? "IsEmpty" : "Matches");
        world.Query<Position>().Schedule([lookup](Entity e, const Position&) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            lookup.SetEnabled(e, false);
        });
        if (useIsEmpty) {
            EXPECT_TRUE(despawning.IsEmpty());
        } else {
            EXPECT_FALSE(despawning.Matches(entities.back()));
        }
        for (const Entity e : entities) world.SetEnabled<Despawn>(e, true);
    }
}

// Runs from the shared cursor cover every item exactly once, in whole runs (a short last one), for
// counts below, at and past the run length, on one worker and on eight.
TEST(SmallRuns, EveryItemOnceInWholeRuns) {
    struct Case {
        int count;
        int run;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {5, 2}, {17, 1}, {1000, 3}, {777, 2}};
    for (const int workers : {1, 8}) {
        bm::Jobs::SetWorkerCount(workers);
        for (const Case& c : cases) {
            std::vector<std::atomic<int>> visits(size_t(c.count));
            std::atomic<int> badRuns{0};
            bm::SmallRuns::Run(c.count, c.run, [&](const int begin, const int end) {
                if (begin % c.run != 0 || end - begin < 1 || end - begin > c.run || (end - begin < c.run && end != c.count)) ++badRuns;
                for (int i = begin; i < end; ++i) ++visits[size_t(i)];
            });
            EXPECT_EQ(badRuns.load(), 0) << c.count << " in runs of " << c.run << " on " << workers;
            for (int i = 0; i < c.count; ++i) EXPECT_EQ(visits[size_t(i)].load(), 1) << "item " << i << " of " << c.count;
        }
    }
    bm::Jobs::SetWorkerCount(0);
}

// Every item once and the last step once, after every item, over work that is left to run alone,
// work completed at once (the caller joins in), work started over unfinished work, and none; held
// work waits for its release. A failing item is reported by Complete, and the rest still run.
TEST(BackgroundJob, EachItemOnceThenTheLastStepOnPoolThreadsOfIdlePriority) {
    // Where the kernel refuses the idle policy, the pool falls back to a nice value instead.
    bool idlePolicy = false;
#if defined(__linux__)
    std::thread([&] {
        sched_param param{};
        idlePolicy = sched_setscheduler(0, SCHED_IDLE, &param) == 0;
    }).join();
#endif
    bm::BackgroundJob background(4);
    const auto caller = std::this_thread::get_id();
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(2000)}) {
        for (const int wait : {0, 1, 2}) {
            std::vector<std::atomic<int>> visits(count);
            std::atomic<size_t> doneBeforeLast{0};
            std::atomic<int> lasts{0};
            std::atomic<int> notIdle{0};
            background.Start(
                count,
                [&](size_t i) {
                    ++visits[i];
#if defined(__linux__)
                    if (idlePolicy && std::this_thread::get_id() != caller && sched_getscheduler(0) != SCHED_IDLE) ++notIdle;
#endif
                },
                [&] {
                    size_t done = 0;
                    for (const auto& v : visits) done += static_cast<size_t>(v.load() == 1);
                    doneBeforeLast = done;
                    ++lasts;
                });
            // 0: completed at once; 1: finishes alone first; 2: started over by the next Start.
            if (wait == 1) {
                for (int t = 0; t < 5000 && !background.Finished(); ++t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_TRUE(background.Finished()) << count << " items never finished without the caller";
            }
            if (wait == 2) background.Start(0, [](size_t) {}, [] {});
            background.Complete();
            EXPECT_FALSE(background.Pending());
            EXPECT_EQ(lasts.load(), 1) << count << " items, wait " << wait;
            EXPECT_EQ(doneBeforeLast.load(), count) << count << " items, wait " << wait;
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(visits[i].load(), 1) << "item " << i << " of " << count;
            EXPECT_EQ(notIdle.load(), 0);
        }
    }
    // Held work waits for Release; unreleased, Complete does it all on the caller's thread.
    for (const bool release : {true, false}) {
        std::atomic<int> elsewhere{0}, items{0};
        background.Start(
            50,
            [&](size_t) {
                ++items;
                if (std::this_thread::get_id() != caller) ++elsewhere;
            },
            [] {}, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(items.load(), 0) << "held work was taken before its release";
        if (release) {
            background.Release();
            for (int t = 0; t < 5000 && !background.Finished(); ++t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(background.Finished());
        }
        background.Complete();
        EXPECT_EQ(items.load(), 50);
        if (!release) {
            EXPECT_EQ(elsewhere.load(), 0);
        }
    }
    std::atomic<int> ran{0};
    background.Start(100, [&](size_t i) {
        ++ran;
        if (i == 10) throw std::runtime_error("item 10");
    }, [] {});
    EXPECT_THROW(background.Complete(), std::runtime_error);
    EXPECT_EQ(ran.load(), 100);
    background.Complete();
}

}  // namespace
}  // namespace ecstest
