// The processes of the load run: starting this program again in a role, the line pipes between
// the coordinator and each child, and making sure no child outlives the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bm::loadrun {

// Splits what arrives on a non-blocking descriptor into lines.
class LineReader {
public:
    explicit LineReader(int fd = -1) : fd_(fd) {}
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0 && open_; }
    // Appends the complete lines read so far; false once the other end has closed.
    bool Read(std::vector<std::string>& lines);

private:
    int fd_;
    std::string pending_;
    bool open_ = true;
};

// Writes one line (a newline is added); false when the other end is gone.
bool WriteLine(int fd, std::string_view line);

struct ChildProcess {
    std::string name;
    pid_t pid = -1;
    int toChild = -1;  // its standard input
    LineReader fromChild;  // its standard output
    bool exited = false;
};

// Runs this program again with args (argument vector, no shell). The child's standard input and
// output become pipes to us; it is killed when we die.
bool SpawnSelf(const std::string& name, const std::vector<std::string>& args, ChildProcess& out);

// Asks nicely by closing the pipes, then SIGTERM, then SIGKILL once grace has passed; reaps all.
void StopChildren(std::vector<ChildProcess>& children, std::chrono::milliseconds grace);

// In a child: the standard input and output that lead to the coordinator. The child also dies
// with the coordinator (a parent-death signal) in case it stops reading.
class ParentLink {
public:
    ParentLink();
    // Lines the coordinator sent since the last call; false once it has gone.
    bool Poll(std::vector<std::string>& lines) { return in_.Read(lines); }
    void Send(std::string_view line) const { WriteLine(1, line); }

private:
    LineReader in_;
};

// Raises the open-file limit to the hard limit (one socket per client world).
void RaiseFileLimit();

// Keeps this process (all its threads, present and future) on cores first..last; false when the
// range is empty or the kernel refuses.
bool PinToCores(int first, int last);

// Busy and total jiffies of each core, as /proc/stat counts them.
struct CoreTimes {
    std::vector<uint64_t> busy;
    std::vector<uint64_t> total;
};
CoreTimes ReadCoreTimes();
// Seconds of CPU the calling thread, and the whole process, have used.
double ThreadCpuSeconds();
double ProcessCpuSeconds();

}  // namespace bm::loadrun
