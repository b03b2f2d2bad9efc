// The frame loop: the six steps in order over every world and behaviour, worlds made or disposed
// mid-frame, and engine time advancing by the step.
#include "engine/core/LogCapture.h"
#include "engine/core/Task.h"
#include "engine/scene/EngineLoop.h"

#include "engine/core/Tasks.h"
#include "engine/ecs/InitializationSystemGroup.h"
#include "engine/ecs/SimulationSystemGroup.h"
#include "engine/ecs/PresentationSystemGroup.h"
#include "engine/ecs/World.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/tests/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace bm {
namespace {

using testing_support::Journal;
using testing_support::Recorder;

// The frame loop is checked by letting systems, behaviours, hooks and tasks append their names to
// one shared Journal and comparing it with the expected sequence. StepRecorder writes a world's
// name and step, and AddRecorders puts one recorder per step into a world. The fixture clears the
// Journal before each test and supplies the scenes, tasks and clock that a loop is built from.
template <typename Group>
class StepRecorder : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<Group>().RunsIn(kWorldRoles); }
    void OnUpdate() override {
        const char* step = std::is_same_v<Group, InitializationSystemGroup> ? "Init"
                           : std::is_same_v<Group, SimulationSystemGroup>   ? "Sim"
                                                                            : "Pres";
        Journal().push_back(GetWorld().Name() + "." + step);
    }
};

void AddRecorders(World& world) {
    world.GetOrCreateSystem<StepRecorder<InitializationSystemGroup>>();
    world.GetOrCreateSystem<StepRecorder<SimulationSystemGroup>>();
    world.GetOrCreateSystem<StepRecorder<PresentationSystemGroup>>();
}

// Makes a world named "Server" during the first initialization step it sees.
class WorldMaker : public SystemBase {
public:
    static void Declare(SystemDeclaration& d) { d.InGroup<InitializationSystemGroup>().RunsIn(kWorldRoles); }
    // Static because the world creates the system itself, and the test still has to reach the new
    // world to dispose of it.
    static inline std::unique_ptr<World> made;
    // Nothing resets this flag, so one world is made per process, however many WorldMaker systems
    // run.
    static inline bool done = false;
    void OnUpdate() override {
        if (done) return;
        done = true;
        made = std::make_unique<World>("Server", WorldFlags::Game | WorldFlags::Server);
        AddRecorders(*made);
    }
};

class EngineLoopTest : public testing::Test {
protected:
    EngineLoopTest() : library(std::filesystem::temp_directory_path()), scenes(library, registry), tasks(clock) {
        Journal().clear();
    }
    // Members are built in declaration order: the library and registry must precede scenes, and
    // the clock must precede tasks.
    ContentLibrary library;
    BehaviourRegistry registry;
    SceneManager scenes;
    Clock clock;
    Tasks tasks;
};

TEST_F(EngineLoopTest, FrameStepsRunInOrderOverEveryWorld) {
    World local("Local", WorldFlags::Game | WorldFlags::Local);
    World client("Client", WorldFlags::Game | WorldFlags::Client);
    World thin("Thin", WorldFlags::Game | WorldFlags::ThinClient);
    for (World* world : {&local, &client, &thin}) AddRecorders(*world);
    scenes.CreateScene("S");
    scenes.CreateObject("B").AddBehaviour<Recorder>();
    // Adding the Recorder woke it at once; clearing here leaves just the entries of the frame
    // itself.
    Journal().clear();

    EngineLoop loop(&scenes, &tasks, clock);
    loop.SetFixedStep(0.25f);
    loop.SetPlatformEventsHook([] { Journal().push_back("Platform"); });
    loop.SetRenderHook([] { Journal().push_back("Render"); });
    tasks.Post([] { Journal().push_back("Task"); });
    loop.RunFrame();
    EXPECT_EQ(Journal(), (std::vector<std::string>{
                             "Platform", "Local.Init", "Client.Init", "Thin.Init", "Task", "B.Start", "B.Update",
                             "Local.Sim", "Client.Sim", "Thin.Sim", "B.LateUpdate", "Local.Pres", "Client.Pres",
                             "Render"}));

    loop.RunFrames(3);
    EXPECT_EQ(loop.FrameCount(), 4u);
    // Four frames of 0.25 make 1.0, which binary floating point holds exactly.
    EXPECT_DOUBLE_EQ(clock.Time(), 1.0);
    EXPECT_DOUBLE_EQ(local.Time().ElapsedTime, 1.0);
    EXPECT_FLOAT_EQ(local.Time().DeltaTime, 0.25f);
    EXPECT_DOUBLE_EQ(scenes.Time(), 1.0);
    EXPECT_FLOAT_EQ(scenes.DeltaTime(), 0.25f);
}

TEST_F(EngineLoopTest, AWorldMadeDuringAFrameJoinsItsRemainingSteps) {
    World local("Local", WorldFlags::Game | WorldFlags::Local);
    AddRecorders(local);
    local.GetOrCreateSystem<WorldMaker>();
    EngineLoop loop(nullptr, nullptr, clock);
    loop.RunFrame();
    // Server is made inside Local's initialization step and still gets its own in the same frame.
    // It adds no Pres entry, although AddRecorders asked for all three recorders.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Local.Init", "Server.Init", "Local.Sim", "Server.Sim", "Local.Pres"}));
    WorldMaker::made->Dispose();
    WorldMaker::made.reset();
    Journal().clear();
    loop.RunFrame();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Local.Init", "Local.Sim", "Local.Pres"}));
}

TEST_F(EngineLoopTest, QuitAndInvalidSettings) {
    EngineLoop loop(&scenes, nullptr, clock);
    LogCapture capture;
    loop.SetFixedStep(0.0f);
    loop.SetTargetFrameRate(-5);
    // Both refused values leave the settings as they were: a step of 1/60 and no pacing.
    EXPECT_FLOAT_EQ(loop.StepLength(), 1.0f / 60.0f);
    EXPECT_FALSE(loop.IsPaced());
    EXPECT_EQ(capture.Count("[Engine]"), 2u);
    int frames = 0;
    // The condition holds for calls one to five and fails on the sixth, so five frames run.
    loop.Run([&] { return ++frames <= 5; });
    EXPECT_EQ(loop.FrameCount(), 5u);
    // The quit comes from inside a frame, and that frame still counts: 5 + 1 = 6.
    loop.SetPlatformEventsHook([&] { loop.RequestQuit(); });
    loop.Run();
    EXPECT_EQ(loop.FrameCount(), 6u);
}

TEST_F(EngineLoopTest, PacedFramesWaitForTheirTime) {
    EngineLoop loop(nullptr, nullptr, clock);
    loop.SetTargetFrameRate(100);
    const auto start = std::chrono::steady_clock::now();
    loop.RunFrames(5);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // At 100 frames a second the frames are 10 ms apart, so five frames contain four waits, about
    // 40 ms; the bound leaves 5 ms of slack.
    EXPECT_GE(elapsed, std::chrono::milliseconds(35));  // the first frame is due at once
    // The clock moves by the step and not by measured time: 5 x 0.01 = 0.05, however long the
    // waits took.
    EXPECT_NEAR(clock.Time(), 0.05, 1e-6);
}

}  // namespace
}  // namespace bm
