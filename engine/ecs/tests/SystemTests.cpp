// Systems and groups: order from declarations, cycles, the begin-simulation playback point,
// requirements and running transitions, world filters, fixed step and rate managers, jobs.
#include "engine/core/LogCapture.h"
#include "engine/ecs/FixedStepSimulationSystemGroup.h"
#include "engine/ecs/IRateManager.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/tests/TestComponents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ecstest {
namespace {

using bm::Entity;
using bm::SystemDeclaration;
using bm::World;
using bm::WorldFlags;

// One function-local static shared by every test here, so entries survive from one test into the
// next. A test that compares the trace has to clear it first.
std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

class TestGroup : public bm::ComponentSystemGroup {};

// The letter is a template argument, so each system gets its own base class and its update can be
// told apart in the trace by a one-character string.
template <char Id>
class Traced : public bm::SystemBase {
public:
    void OnUpdate() override { Trace().push_back(std::string(1, Id)); }
};

struct SysA : Traced<'A'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().OrderFirst(); }
};
// Declared ahead because SysB names it as a template argument before its definition.
struct SysC;
struct SysB : Traced<'B'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().UpdateAfter<SysC>(); }
};
struct SysC : Traced<'C'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>(); }
};
struct SysD : Traced<'D'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().UpdateBefore<SysC>(); }
};
// The two requests pull against each other: last in the group, yet before SysA, which asks to be
// first. The expected trace shows that first and last placement wins and that this is not counted
// as a sort error.
struct SysE : Traced<'E'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().OrderLast().UpdateBefore<SysA>(); }
};

TEST(Systems, GroupOrderComesFromDeclarations) {
    World world("W");
    bm::SystemRegistry registry;
    // Added in an order that differs from the expected one, so registration order alone cannot
    // make the test pass.
    registry.Add<SysE>().Add<SysB>().Add<SysD>().Add<SysA>().Add<SysC>();
    bm::LogCapture log;
    world.CreateSystems(registry);
    Trace().clear();
    world.Update();
    // A and E are fixed at the ends. Between them D goes before C and B after C, which leaves D,
    // C, B as the only valid order.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"A", "D", "C", "B", "E"}));
    EXPECT_TRUE(world.GetOrCreateSystem<TestGroup>().SortError().empty());
    // TestGroup has no Declare of its own, so this also pins the default parent of a group.
    EXPECT_EQ(world.GetOrCreateSystem<TestGroup>().ParentGroup(), world.GetExistingSystem<bm::SimulationSystemGroup>());
}

struct CycleY;
// X waits for Y, Y for Z and Z for X, so no member of the loop can be placed first.
struct CycleX : Traced<'X'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().UpdateAfter<CycleY>(); }
};
struct CycleZ : Traced<'Z'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().UpdateAfter<CycleX>(); }
};
struct CycleY : Traced<'Y'> {
    static void Declare(SystemDeclaration& d) { d.InGroup<TestGroup>().UpdateAfter<CycleZ>(); }
};

TEST(Systems, OrderCycleIsReportedWithItsSystems) {
    World world("W");
    world.GetOrCreateSystem<CycleX>();
    world.GetOrCreateSystem<CycleY>();
    world.GetOrCreateSystem<CycleZ>();
    bm::LogCapture log;
    Trace().clear();
    world.Update();
    // Read only after the update, which is when the order has been worked out.
    const std::string& error = world.GetOrCreateSystem<TestGroup>().SortError();
    EXPECT_NE(error.find("CycleX"), std::string::npos) << error;
    EXPECT_NE(error.find("CycleY"), std::string::npos) << error;
    EXPECT_NE(error.find("CycleZ"), std::string::npos) << error;
    EXPECT_TRUE(log.Contains("Update-order cycle in ecstest::{anonymous}::TestGroup"));
    EXPECT_EQ(Trace().size(), 3u);  // all still run
}

// Queues a tag through the begin-simulation buffer on its first update; the probes record what
// they see.
struct Queuer : bm::SystemBase {
    Entity target;
    void OnUpdate() override {
        // Two steps of 0.016 bring the elapsed time to 0.016 and then 0.032. The limit of 0.02
        // lies between them, so the tag is queued exactly once.
        if (GetWorld().Time().ElapsedTime > 0.02) return;
        auto& ecb = GetWorld().GetSingleton<bm::BeginSimulationEntityCommandBufferSystem::Singleton>().CreateCommandBuffer();
        ecb.AddComponent<Tagged>(target);
    }
};
struct LaterProbe : bm::SystemBase {
    // Without this order, a false on the first step could merely mean that the probe ran ahead of
    // the queuer.
    static void Declare(SystemDeclaration& d) { d.UpdateAfter<Queuer>(); }
    Entity target;
    std::vector<bool> seen;
    void OnUpdate() override { seen.push_back(GetWorld().HasComponent<Tagged>(target)); }
};
struct InitProbe : LaterProbe {
    // Hides the inherited Declare, so this probe takes over the recording but not the order after
    // Queuer.
    static void Declare(SystemDeclaration& d) { d.InGroup<bm::InitializationSystemGroup>(); }
};

TEST(Systems, BeginSimulationBufferLandsAtTheStartOfTheNextSimulationUpdate) {
    World world("W");
    const Entity e = world.CreateEntity<Position>();
    world.GetOrCreateSystem<Queuer>().target = e;
    auto& later = world.GetOrCreateSystem<LaterProbe>();
    auto& init = world.GetOrCreateSystem<InitProbe>();
    later.target = init.target = e;
    world.Step(0.016f);
    world.Step(0.016f);
    // Step one queues the tag and the probe still misses it. In step two the buffer is played back
    // as simulation begins, ahead of this probe but after the initialization group, where the
    // other probe has already looked.
    EXPECT_EQ(later.seen, (std::vector<bool>{false, true}));  // not in the same update, yes in the next
    EXPECT_EQ(init.seen, (std::vector<bool>{false, false}));  // not before the next simulation update either
}

struct Requiring : bm::SystemBase {
    int starts = 0, stops = 0, updates = 0;
    // The system is held back while no entity carries Resources; the test switches it on and off
    // by creating and destroying one.
    void OnCreate() override { RequireForUpdate<Resources>(); }
    void OnStartRunning() override { ++starts; }
    void OnStopRunning() override { ++stops; }
    void OnUpdate() override { ++updates; }
};

TEST(Systems, RequirementsAndEnabledDriveStartAndStopRunning) {
    World world("W");
    auto& system = world.GetOrCreateSystem<Requiring>();
    world.Update();
    EXPECT_EQ(system.updates, 0);
    const Entity resources = world.CreateEntity<Resources>();
    world.Update();
    world.Update();
    EXPECT_EQ(system.updates, 2);
    // Two updates but one start: OnStartRunning marks the change from idle to running, not each
    // update.
    EXPECT_EQ(system.starts, 1);
    system.Enabled = false;
    world.Update();
    // Setting the flag does not call OnStopRunning by itself; the stop is counted once the next
    // world update has noticed it.
    EXPECT_EQ(system.stops, 1);
    system.Enabled = true;
    world.Update();
    world.DestroyEntity(resources);
    world.Update();
    // The update after re-enabling is the third and brings the second start. Destroying the only
    // Resources entity then causes the second stop, with no further update.
    EXPECT_EQ(system.updates, 3);
    EXPECT_EQ(system.starts, 2);
    EXPECT_EQ(system.stops, 2);
}

struct ServerOnly : bm::SystemBase {
    static void Declare(SystemDeclaration& d) { d.RunsIn(WorldFlags::Server); }
};
struct ThinOnly : bm::SystemBase {
    static void Declare(SystemDeclaration& d) { d.RunsIn(WorldFlags::ThinClient); }
};
// No Declare at all, so the table below shows where an undeclared system ends up: in the local,
// server and client worlds, but not in the thin client.
struct DefaultWorlds : bm::SystemBase {};
struct Presenting : bm::SystemBase {
    static void Declare(SystemDeclaration& d) { d.InGroup<bm::PresentationSystemGroup>(); }
};

TEST(Systems, WorldFiltersPickTheSystemsOfEachWorld) {
    bm::SystemRegistry registry;
    registry.Add<ServerOnly>().Add<ThinOnly>().Add<DefaultWorlds>().Add<Presenting>();
    struct Case {
        WorldFlags flags;
        bool server, thin, byDefault, presenting;
    };
    const Case cases[] = {
        {WorldFlags::Game | WorldFlags::Local, false, false, true, true},
        {WorldFlags::Game | WorldFlags::Server, true, false, true, false},  // no presentation group there
        {WorldFlags::Game | WorldFlags::Client, false, false, true, true},
        {WorldFlags::Game | WorldFlags::ThinClient, false, true, false, false},
    };
    for (const Case& c : cases) {
        // Adds the flags to a failure message, since the same four checks run for each case.
        SCOPED_TRACE(int(c.flags));
        // A fresh world per case, so that systems created for one set of flags cannot be found
        // under the next.
        World world("W", c.flags);
        world.CreateSystems(registry);
        EXPECT_EQ(world.GetExistingSystem<ServerOnly>() != nullptr, c.server);
        EXPECT_EQ(world.GetExistingSystem<ThinOnly>() != nullptr, c.thin);
        EXPECT_EQ(world.GetExistingSystem<DefaultWorlds>() != nullptr, c.byDefault);
        EXPECT_EQ(world.GetExistingSystem<Presenting>() != nullptr, c.presenting);
    }
}

struct FixedCounter : bm::SystemBase {
    static void Declare(SystemDeclaration& d) { d.InGroup<bm::FixedStepSimulationSystemGroup>(); }
    std::vector<float> deltas;
    std::vector<double> times;
    void OnUpdate() override {
        // Time() is read inside the group's pass, so these are the group's own step and time, not
        // those of the world's frame.
        deltas.push_back(Time().DeltaTime);
        times.push_back(Time().ElapsedTime);
    }
};

TEST(Systems, FixedStepGroupCatchesUpAtItsOwnStep) {
    World world("W");
    world.SetFixedStepLength(0.25f);
    auto& counter = world.GetOrCreateSystem<FixedCounter>();
    world.Step(0.5f);   // due: 0, 0.25, 0.5
    world.Step(0.1f);   // 0.6: nothing due
    // The float values of 0.1 and 0.15 both lie slightly above the decimals, so the sum does not
    // fall short of 0.75 and the fourth pass is due.
    world.Step(0.15f);  // 0.75
    // Exact comparison works because multiples of 0.25 have exact binary forms.
    EXPECT_EQ(counter.times, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(counter.deltas, std::vector<float>(4, 0.25f));
    EXPECT_FLOAT_EQ(world.Time().DeltaTime, 0.15f);  // the step times are popped again
}

// Runs its group a fixed number of times per update, each pass at its own tick.
class ThreePasses : public bm::IRateManager {
public:
    // Asked again after each pass until it returns false, which makes four calls per update: push
    // 100, then pop and push 101, then pop and push 102, then pop and stop. Pushes and pops must
    // balance, or the world would be left on the group's time.
    bool ShouldGroupUpdate(bm::ComponentSystemGroup& group) override {
        // Ends the previous pass. The first call has nothing of its own to pop.
        if (pass_ > 0) group.GetWorld().PopTime();
        if (pass_ == 3) {
            // Starts the count over, so the next world update gets its three passes again.
            pass_ = 0;
            return false;
        }
        group.GetWorld().PushTime(bm::TimeData{100.0 + pass_, 1.0f});
        ++pass_;
        return true;
    }

private:
    int pass_ = 0;
};
struct RateGroup : bm::ComponentSystemGroup {
    void OnCreate() override { SetRateManager(std::make_unique<ThreePasses>()); }
};
struct RateMember : FixedCounter {
    // Keeps the recording of FixedCounter but replaces its group, so the times come from
    // ThreePasses.
    static void Declare(SystemDeclaration& d) { d.InGroup<RateGroup>(); }
};

TEST(Systems, RateManagerDecidesPassesAndTime) {
    World world("W");
    auto& member = world.GetOrCreateSystem<RateMember>();
    world.Step(0.016f);
    world.Step(0.016f);
    EXPECT_EQ(member.times, (std::vector<double>{100, 101, 102, 100, 101, 102}));
}

// Waits until `gate` opens, for a few seconds at most, so that a fault shows as a failure and not
// as a hang.
bool WaitForGate(const std::atomic<bool>& gate) {
    for (int i = 0; i < 5000 && !gate.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Loads once more, so that a gate opened during the last sleep still counts as open.
    return gate.load();
}

struct SlowJob : bm::SystemBase {
    bool keep = false;
    const std::atomic<bool>* gate = nullptr;  // when set, the job holds until it opens
    float value = 1;
    bm::JobHandle handle;
    void OnUpdate() override {
        // Gate and value are copied into the lambda, so a job that outlives OnUpdate does not read
        // system members that may have changed by then.
        handle = Query<Position>().ScheduleParallel([gate = gate, value = value](bm::EntityIndexInQuery i, Position& p) {
            if (gate) {
                // Only the first entity holds the job back. That is enough to keep the handle
                // incomplete while the other entities are written.
                if (i.Value == 0) WaitForGate(*gate);
            } else {
                // With 200 entities this adds up to at least 10 ms of sleep, shared among the
                // workers, so a missing wait has a chance to show.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            p.X = value;
        });
        if (keep) KeepJobRunning(handle);
    }
};

TEST(Systems, JobsFinishBeforeTheSchedulingSystemReturnsUnlessKept) {
    World world("W");
    std::vector<Entity> entities;
    world.CreateEntities<Position>(200, &entities);
    auto& system = world.GetOrCreateSystem<SlowJob>();
    world.Update();
    EXPECT_TRUE(system.handle.IsCompleted());
    for (const Entity e : entities) ASSERT_EQ(world.GetComponent<Position>(e).X, 1.0f);  // a read does not wait

    // Kept: the job is held at its gate and still running after the update has returned.
    std::atomic<bool> open{false};
    system.keep = true;
    system.gate = &open;
    system.value = 2;
    world.Update();
    // The gate is still closed here, so the job can only have ended if its wait of a few seconds
    // ran out.
    EXPECT_FALSE(system.handle.IsCompleted());
    // A structural change is a sync point: it waits for the job, which opens shortly after.
    std::thread opener([&open] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        open = true;
    });
    // Blocks this thread, which is why the gate has to be opened from another one.
    world.CreateEntity();
    EXPECT_TRUE(system.handle.IsCompleted());
    // Joined before the asserts below: a failed ASSERT returns from the test, and destroying a
    // joinable std::thread terminates the process.
    opener.join();
    for (const Entity e : entities) ASSERT_EQ(world.GetComponent<Position>(e).X, 2.0f);
}

struct Lifecycle : bm::SystemBase {
    // Set by the test after the system has been created, so it is still empty during creation.
    std::string name;
    void OnStartRunning() override { Trace().push_back(name + ":start"); }
    void OnStopRunning() override { Trace().push_back(name + ":stop"); }
    void OnDestroy() override { Trace().push_back(name + ":destroy"); }
};
struct First : Lifecycle {};
struct Second : Lifecycle {
    // The throw is caught and logged by the world, and the system still counts as started: it gets
    // its stop and destroy calls later.
    void OnUpdate() override { throw std::runtime_error("boom"); }
};

TEST(Systems, DisposeStopsAndDestroysNewestFirstAndFailuresAreLogged) {
    Trace().clear();
    World world("W");
    world.GetOrCreateSystem<First>().name = "first";
    world.GetOrCreateSystem<Second>().name = "second";
    bm::LogCapture log;
    world.Update();
    EXPECT_TRUE(log.Contains("failed in its update in world W: boom"));
    world.Dispose();
    // Each system is stopped and destroyed before the next older one is touched, rather than all
    // being stopped first.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first:start", "second:start", "second:stop", "second:destroy", "first:stop",
                                                 "first:destroy"}));
}

}  // namespace
}  // namespace ecstest

namespace ecstest {
namespace {

struct SelfDisposer : bm::SystemBase {
    // Placed early in the update, so that AfterDisposer still lies ahead when the world is
    // disposed.
    static void Declare(bm::SystemDeclaration& d) { d.OrderFirst().UpdateAfter<bm::BeginSimulationEntityCommandBufferSystem>(); }
    // Called while this very system is updating, so tearing it down at once would destroy the
    // object whose method is running.
    void OnUpdate() override { GetWorld().Dispose(); }
    void OnDestroy() override { Trace().push_back("disposer:destroy"); }
};
struct AfterDisposer : bm::SystemBase {
    // Leaves an entry only if the update carries on after the disposal, which would break the
    // expected trace.
    void OnUpdate() override { Trace().push_back("after:update"); }
};

TEST(Systems, DisposingFromInsideTheWorldsOwnUpdateWaitsForItToReturn) {
    Trace().clear();
    auto world = std::make_unique<bm::World>("ClientWorld", bm::WorldFlags::Game | bm::WorldFlags::Client);
    world->GetOrCreateSystem<SelfDisposer>();
    world->GetOrCreateSystem<AfterDisposer>();
    world->Update();
    EXPECT_FALSE(world->IsCreated());
    EXPECT_EQ(Trace(), std::vector<std::string>{"disposer:destroy"});  // the rest of the update was skipped
    EXPECT_TRUE(world->Systems().empty());
}

struct Made1 : bm::SystemBase {
    void OnCreate() override { Trace().push_back("1"); }
};
struct Made2 : bm::SystemBase {
    // Concerns creation only; these systems leave their trace in OnCreate and no update takes
    // place.
    static void Declare(bm::SystemDeclaration& d) { d.CreateBefore<Made1>(); }
    void OnCreate() override { Trace().push_back("2"); }
};
struct Made3 : bm::SystemBase {
    static void Declare(bm::SystemDeclaration& d) { d.CreateAfter<Made1>(); }
    void OnCreate() override { Trace().push_back("3"); }
};

TEST(Systems, CreateOrderFollowsCreateBeforeAndAfter) {
    Trace().clear();
    bm::World world("W");
    bm::SystemRegistry registry;
    // Added as 3, 1, 2 and expected as 2, 1, 3, so neither this order nor its reverse would pass.
    registry.Add<Made3>().Add<Made1>().Add<Made2>();
    world.CreateSystems(registry);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"2", "1", "3"}));
}

}  // namespace
}  // namespace ecstest

namespace ecstest {
namespace {

// A playback point of the game's own, after a given group.
struct AfterTestGroupCommandBufferSystem : bm::EntityCommandBufferSystem {
    using Singleton = bm::CommandBufferSingleton<AfterTestGroupCommandBufferSystem>;
    static void Declare(bm::SystemDeclaration& d) { d.UpdateAfter<TestGroup>(); }
    // Other systems reach the buffers through this singleton, so it must exist before
    // GroupMemberQueuer asks for it in its first update.
    void OnCreate() override { CreateSingletonEntity<Singleton>(); }
};
BM_COMPONENT(AfterTestGroupCommandBufferSystem::Singleton);

struct GroupMemberQueuer : bm::SystemBase {
    static void Declare(bm::SystemDeclaration& d) { d.InGroup<TestGroup>(); }
    void OnUpdate() override {
        const Entity e = GetWorld().CreateEntity<Position>();
        ScheduleJob([] {});
        // The entity exists at once, but its tag waits for the playback after the group.
        GetWorld().GetSingleton<AfterTestGroupCommandBufferSystem::Singleton>().CreateCommandBuffer().AddComponent<Tagged>(e);
    }
};
struct TaggedCounter : bm::SystemBase {
    static void Declare(bm::SystemDeclaration& d) { d.UpdateAfter<AfterTestGroupCommandBufferSystem>(); }
    int seen = 0;
    // Overwritten with the current total on each update, not added up.
    void OnUpdate() override { seen = GetWorld().Query<Tagged>().CalculateEntityCount(); }
};

TEST(Systems, GameDeclaredCommandBufferSystemPlaysAtItsPlace) {
    World world("W");
    world.GetOrCreateSystem<GroupMemberQueuer>();
    world.GetOrCreateSystem<AfterTestGroupCommandBufferSystem>();
    auto& counter = world.GetOrCreateSystem<TaggedCounter>();
    world.Update();
    // Each update creates one entity and queues one tag. Playback a whole update late would give 0
    // and then 1 instead of 1 and 2.
    EXPECT_EQ(counter.seen, 1);  // played back within the same update, right after the group
    world.Update();
    EXPECT_EQ(counter.seen, 2);
}

}  // namespace
}  // namespace ecstest
