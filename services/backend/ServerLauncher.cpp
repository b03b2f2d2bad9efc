// Local launcher over posix_spawn.
#include "services/backend/ServerLauncher.h"

#include "engine/core/Log.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Runs dedicated servers as child processes and tracks them by port in one list guarded by the
// mutex. EnsureStarting spawns a child for a queue, NoteServer marks it registered once its port
// reports, and Tick reaps, times out and erases children. Spawn and Stop take no lock themselves,
// so their callers hold it.
extern char** environ;

namespace bm::services {

LocalServerLauncher::LocalServerLauncher(LauncherSettings settings) : settings_(std::move(settings)) {}

LocalServerLauncher::~LocalServerLauncher() {
    std::lock_guard lock(mutex_);
    for (Child& child : children_) Stop(child);
    children_.clear();
}

// Polls for about one second (50 waits of 20 ms) under the caller's lock. Setting pid to -1 marks
// the entry as finished, and the last waitpid leaves no zombie behind.
void LocalServerLauncher::Stop(Child& child) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    // Give the server a moment to leave cleanly before it is killed.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
            child.pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
}

bool LocalServerLauncher::Spawn(const std::string& queue, int64_t nowMs) {
    // An exited child counts towards the limit until Tick erases it.
    if (static_cast<int>(children_.size()) >= settings_.maxServers || settings_.program.empty()) return false;
    // Takes the lowest port no child holds: with 7979 and 7981 in use, the next is 7980.
    uint16_t port = settings_.firstPort;
    while (std::any_of(children_.begin(), children_.end(), [&](const Child& c) { return c.port == port; })) ++port;
    const std::string portText = std::to_string(port);
    std::string program = settings_.program;
    std::string portFlag = "-port";
    std::string portArg = portText;
    char* argv[] = {program.data(), portFlag.data(), portArg.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, settings_.program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0) {
        Log::Error("[Launcher] Cannot start '{0}': {1}", settings_.program, std::strerror(rc));
        return false;
    }
    Log::Info("[Launcher] Started server for queue {0} on port {1} (pid {2})", queue, portText, pid);
    children_.push_back({pid, port, queue, nowMs, false, nowMs});
    return true;
}

bool LocalServerLauncher::EnsureStarting(const std::string& queue, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // Only a child that has not registered counts, so a queue whose servers are all registered can
    // get another one.
    const bool starting = std::any_of(children_.begin(), children_.end(), [&](const Child& c) {
        return c.queue == queue && !c.registered && c.pid > 0;
    });
    return starting || Spawn(queue, nowMs);
}

void LocalServerLauncher::NoteServer(uint16_t port, int64_t playerCount, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    for (Child& child : children_) {
        if (child.port != port) continue;
        child.registered = true;
        // A report of zero players leaves the time alone, so idling runs from the last report with
        // players, or from the spawn if there was none.
        if (playerCount > 0) child.busySinceMs = nowMs;
    }
}

void LocalServerLauncher::Tick(int64_t nowMs) {
    std::lock_guard lock(mutex_);
    for (Child& child : children_) {
        if (child.pid <= 0) continue;
        int status = 0;
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            Log::Warning("[Launcher] Server on port {0} exited (status {1})", child.port, status);
            child.pid = -1;
            continue;
        }
        if (!child.registered && nowMs - child.startedMs > settings_.startupMs) {
            Log::Warning("[Launcher] Server on port {0} never registered; stopping it", child.port);
            Stop(child);
        } else if (child.registered && nowMs - child.busySinceMs > settings_.idleMs) {
            Log::Info("[Launcher] Server on port {0} is idle; stopping it", child.port);
            Stop(child);
        }
    }
    // Erased after the loop, because removing entries inside it would invalidate the iteration.
    std::erase_if(children_, [](const Child& c) { return c.pid <= 0; });
}

size_t LocalServerLauncher::RunningCount() {
    std::lock_guard lock(mutex_);
    return children_.size();
}

}  // namespace bm::services
