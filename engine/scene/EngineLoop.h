// The frame loop. Each frame, in order: 1 platform events; 2 the initialization group of every
// world in creation order; 3 main-thread task continuations, then scene loads and unloads, then
// behaviour Start/Update; 4 the simulation group of every world; 5 behaviour LateUpdate; 6 the
// presentation group of client and local worlds, then rendering. Frames advance engine time by a
// fixed step: as fast as possible (tests, headless runs) or paced to a target frame rate.
#pragma once

#include "engine/core/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace bm {

class SceneManager;
class Tasks;
class World;

class EngineLoop {
public:
    // Any of `scenes` and `tasks` may be null (a program without scene objects or task queue).
    EngineLoop(SceneManager* scenes, Tasks* tasks, Clock& clock = Clock::Default());

    // Frames follow each other at once, each advancing time by `seconds`.
    void SetFixedStep(float seconds);
    // Frames are paced to `framesPerSecond`, sleeping until each one is due; each advances time
    // by one frame's length. A frame that overruns delays the next ones rather than bunching them.
    void SetTargetFrameRate(int framesPerSecond);
    float StepLength() const { return step_; }
    bool IsPaced() const { return paced_; }

    void SetPlatformEventsHook(std::function<void()> hook) { platformEvents_ = std::move(hook); }
    void SetRenderHook(std::function<void()> hook) { render_ = std::move(hook); }

    // One frame (paced: waits first until it is due).
    void RunFrame();
    void RunFrames(int count);
    // Runs frames until RequestQuit, or until `keepRunning` (if given) returns false.
    void Run(const std::function<bool()>& keepRunning = {});
    void RequestQuit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    uint64_t FrameCount() const { return frameCount_; }

private:
    // Calls `step` on each world once, in creation order; worlds made during the pass are
    // visited too, worlds disposed during it are skipped.
    template <typename Step>
    static void ForEachWorld(Step&& step);
    void WaitForFrame();

    SceneManager* scenes_;
    Tasks* tasks_;
    Clock& clock_;
    float step_ = 1.0f / 60.0f;
    bool paced_ = false;
    bool quit_ = false;
    uint64_t frameCount_ = 0;
    std::chrono::steady_clock::time_point nextFrame_{};
    std::function<void()> platformEvents_;
    std::function<void()> render_;
};

}  // namespace bm
