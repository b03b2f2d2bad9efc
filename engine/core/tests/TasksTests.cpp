// The main-thread queue: nothing runs before the drain, order holds, delays follow engine time,
// cancelled work never resumes, and background results come back on the draining thread.
#include "engine/core/CancellationSource.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Task.h"
#include "engine/core/Tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bm {
namespace {

// Spins (no sleeping) until the pool has finished `task`; fails after a generous bound.
template <typename T>
void WaitDone(const Task<T>& task) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!task.IsDone() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_TRUE(task.IsDone());
}

TEST(Tasks, ContinuationsRunOnlyAtTheDrainAndInPostingOrder) {
    Clock clock;
    Tasks tasks(clock);
    std::vector<std::string> ran;
    tasks.Post([&] { ran.push_back("a"); });
    std::thread other([&] { tasks.Post([&] { ran.push_back("b"); }); });
    other.join();
    tasks.Post([&] {
        ran.push_back("c");
        tasks.Post([&] { ran.push_back("posted while draining"); });
    });
    EXPECT_TRUE(ran.empty());

    EXPECT_EQ(tasks.Drain(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(tasks.Drain(), 1u);
    EXPECT_EQ(ran.back(), "posted while draining");
    EXPECT_EQ(tasks.Drain(), 0u);
}

TEST(Tasks, DelayFiresAtTheFirstDrainAtOrAfterItsEngineTime) {
    Clock clock(10.0);
    Tasks tasks(clock);
    std::vector<int> ran;
    // Binary-exact times, so "reached" is not a rounding question.
    tasks.Delay(250, [&] { ran.push_back(250); });
    tasks.Delay(125, [&] { ran.push_back(125); });
    tasks.Delay(0, [&] { ran.push_back(0); });
    tasks.Delay(-5, [&] { ran.push_back(-5); });  // treated as no delay
    struct Step {
        double advance;
        std::vector<int> expected;
    };
    const Step steps[] = {
        {0.0, {0, -5}},         {0.0625, {0, -5}},           {0.0625, {0, -5, 125}},
        {0.0625, {0, -5, 125}}, {0.0625, {0, -5, 125, 250}},
    };
    for (const Step& step : steps) {
        clock.Advance(step.advance);
        tasks.Drain();
        EXPECT_EQ(ran, step.expected) << "at engine time " << clock.Time();
    }

    // Several delays due at one drain run earliest first, whatever order they were posted in.
    ran.clear();
    tasks.Delay(30, [&] { ran.push_back(30); });
    tasks.Delay(20, [&] { ran.push_back(20); });
    tasks.Delay(20, [&] { ran.push_back(21); });
    clock.Advance(1.0);
    tasks.Drain();
    EXPECT_EQ(ran, (std::vector<int>{20, 21, 30}));
    EXPECT_EQ(tasks.PendingCount(), 0u);
}

TEST(Tasks, CancelledContinuationsNeverRun) {
    Clock clock;
    Tasks tasks(clock);
    CancellationSource source;
    int ran = 0;
    tasks.Post([&] { ++ran; }, source.Token());
    tasks.Delay(
        10, [&] { ++ran; }, source.Token());
    tasks.Post([&] { ran += 100; });
    source.Cancel();
    clock.Advance(1.0);
    EXPECT_EQ(tasks.Drain(), 1u);
    EXPECT_EQ(ran, 100);

    // A cancelled delay is dropped at the next drain instead of waiting for its time.
    CancellationSource later;
    tasks.Delay(
        60'000, [&] { ++ran; }, later.Token());
    EXPECT_EQ(tasks.PendingCount(), 1u);
    later.Cancel();
    tasks.Drain();
    EXPECT_EQ(tasks.PendingCount(), 0u);

    // Background work whose token is cancelled before its drain never resumes.
    CancellationSource io;
    bool resumed = false;
    Task<int> task = tasks.RunAsync([] { return 1; }, io.Token());
    task.Then([&](TaskResult<int>&) { resumed = true; });
    WaitDone(task);
    io.Cancel();
    tasks.Drain();
    EXPECT_FALSE(resumed);
    EXPECT_EQ(ran, 100);
}

TEST(Tasks, RunAsyncResumesOnTheDrainingThreadWithValueOrException) {
    Clock clock;
    Tasks tasks(clock);
    const std::thread::id mainThread = std::this_thread::get_id();

    std::thread::id workThread;
    Task<std::string> ok = tasks.RunAsync([&] {
        workThread = std::this_thread::get_id();
        return std::string("answer");
    });
    Task<int> failed = tasks.RunAsync([]() -> int { throw std::runtime_error("HTTP 503"); });
    Task<void> plain = tasks.RunAsync([] {});

    std::vector<std::string> seen;
    ok.Then([&](TaskResult<std::string>& r) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        seen.push_back(r.Ok() ? r.Value() : "error");
    });
    WaitDone(ok);
    WaitDone(failed);
    WaitDone(plain);
    EXPECT_NE(workThread, mainThread);
    EXPECT_TRUE(seen.empty());  // finished, but nothing resumes before the drain

    // A continuation attached after the work finished still waits for the drain.
    failed.Then([&](TaskResult<int>& r) {
        EXPECT_FALSE(r.Ok());
        EXPECT_THROW(r.Value(), std::runtime_error);
        seen.push_back(r.ErrorMessage());
    });
    plain.Then([&](TaskResult<void>& r) { seen.push_back(r.Ok() ? "done" : "error"); });
    EXPECT_TRUE(seen.empty());
    tasks.Drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"answer", "HTTP 503", "done"}));
}

TEST(Tasks, AThrowingContinuationIsLoggedAndTheRestRun) {
    Clock clock;
    Tasks tasks(clock);
    LogCapture capture;
    bool after = false;
    tasks.Post([] { throw std::runtime_error("boom"); });
    tasks.Post([&] { after = true; });
    tasks.Drain();
    EXPECT_TRUE(after);
    EXPECT_TRUE(capture.Contains("boom"));
}

TEST(Tasks, ManyBackgroundJobsAllResumeOnce) {
    Clock clock;
    Tasks tasks(clock, 3);
    constexpr int kJobs = 64;
    std::vector<Task<int>> jobs;
    for (int i = 0; i < kJobs; ++i) jobs.push_back(tasks.RunAsync([i] { return i * i; }));
    long long sum = 0;
    int resumed = 0;
    for (auto& job : jobs)
        job.Then([&](TaskResult<int>& r) {
            sum += r.Value();
            ++resumed;
        });
    for (auto& job : jobs) WaitDone(job);
    tasks.Drain();
    EXPECT_EQ(resumed, kJobs);
    EXPECT_EQ(sum, 85344);  // sum of i^2 for i < 64
}

}  // namespace
}  // namespace bm
