// Starts dedicated-server processes on this machine for queues that need room, and stops the ones
// that stay idle. Processes are spawned from an argument vector: no shell, no command string.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace bm::services {

class ServerLauncher {
public:
    virtual ~ServerLauncher() = default;
    // True when a server for `queue` is starting (already, or just now).
    virtual bool EnsureStarting(const std::string& queue, int64_t nowMs) = 0;
    // A registered server on this machine reported; lets the launcher match it to its process.
    virtual void NoteServer(uint16_t port, int64_t playerCount, int64_t nowMs) = 0;
    // Reaps exited processes, stops idle ones and ones that never registered.
    virtual void Tick(int64_t nowMs) = 0;
};

struct LauncherSettings {
    std::string program;
    uint16_t firstPort = 7979;
    int maxServers = 4;
    int64_t startupMs = 30'000;
    int64_t idleMs = 300'000;
};

class LocalServerLauncher final : public ServerLauncher {
public:
    explicit LocalServerLauncher(LauncherSettings settings);
    ~LocalServerLauncher() override;  // stops every process it started

    bool EnsureStarting(const std::string& queue, int64_t nowMs) override;
    void NoteServer(uint16_t port, int64_t playerCount, int64_t nowMs) override;
    void Tick(int64_t nowMs) override;

    size_t RunningCount();

private:
    struct Child {
        pid_t pid = -1;
        uint16_t port = 0;
        std::string queue;
        int64_t startedMs = 0;
        bool registered = false;
        int64_t busySinceMs = 0;  // last time it reported players
    };

    bool Spawn(const std::string& queue, int64_t nowMs);
    static void Stop(Child& child);

    LauncherSettings settings_;
    std::mutex mutex_;
    std::vector<Child> children_;
};

}  // namespace bm::services
