// The frame loop over worlds, tasks and behaviours.
#include "engine/scene/EngineLoop.h"

#include "engine/core/Log.h"
#include "engine/core/Tasks.h"
#include "engine/ecs/World.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace bm {

EngineLoop::EngineLoop(SceneManager* scenes, Tasks* tasks, Clock& clock) : scenes_(scenes), tasks_(tasks), clock_(clock) {}

void EngineLoop::SetFixedStep(float seconds) {
    if (!(seconds > 0.0f)) {
        Log::Error("[Engine] A frame step must be positive; keeping {0} s", step_);
        return;
    }
    step_ = seconds;
    paced_ = false;
}

void EngineLoop::SetTargetFrameRate(int framesPerSecond) {
    if (framesPerSecond <= 0) {
        Log::Error("[Engine] A target frame rate must be positive; keeping {0} s per frame", step_);
        return;
    }
    step_ = 1.0f / float(framesPerSecond);
    paced_ = true;
    nextFrame_ = std::chrono::steady_clock::now();
}

template <typename Step>
void EngineLoop::ForEachWorld(Step&& step) {
    // Worlds are only compared by address once visited: a step may dispose of (and its owner
    // delete) a world, or create one.
    std::vector<World*> visited;
    for (;;) {
        World* next = nullptr;
        for (World* world : World::All()) {
            if (std::find(visited.begin(), visited.end(), world) == visited.end()) {
                next = world;
                break;
            }
        }
        if (!next) return;
        visited.push_back(next);
        step(*next);
    }
}

void EngineLoop::WaitForFrame() {
    if (!paced_) return;
    const auto now = std::chrono::steady_clock::now();
    if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(step_));
    // Behind by more than a frame: start counting again from now instead of racing to catch up.
    nextFrame_ = std::max(nextFrame_ + frame, std::chrono::steady_clock::now());
}

void EngineLoop::RunFrame() {
    WaitForFrame();
    // 1. Platform events.
    if (platformEvents_) platformEvents_();

    clock_.Advance(step_);
    const double now = clock_.Time();
    for (World* world : World::All()) world->AdvanceTime(step_);
    if (scenes_) scenes_->SetFrameTime(now, step_);

    // 2. Initialization of every world.
    ForEachWorld([](World& world) { world.UpdateInitialization(); });

    // 3. Main-thread continuations, scene operations, behaviour updates.
    if (tasks_) tasks_->Drain();
    if (scenes_) {
        scenes_->ProcessSceneOperations();
        scenes_->Update();
    }

    // 4. Simulation of every world.
    ForEachWorld([](World& world) { world.UpdateSimulation(); });

    // 5. Late behaviour callbacks.
    if (scenes_) scenes_->LateUpdate();

    // 6. Presentation where something is shown, then rendering.
    ForEachWorld([](World& world) {
        const WorldFlags roles = world.Roles();
        if (HasAny(roles, WorldFlags::Local | WorldFlags::Client) && !HasAny(roles, WorldFlags::ThinClient)) {
            world.UpdatePresentation();
        }
    });
    if (render_) render_();
    ++frameCount_;
}

void EngineLoop::RunFrames(int count) {
    for (int i = 0; i < count && !quit_; ++i) RunFrame();
}

void EngineLoop::Run(const std::function<bool()>& keepRunning) {
    while (!quit_ && (!keepRunning || keepRunning())) RunFrame();
}

}  // namespace bm
