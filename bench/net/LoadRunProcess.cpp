// Child processes of the load run over fork and exec, with close-on-exec pipes so that each child
// holds only its own two ends.
#include "bench/net/LoadRunProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace bm::loadrun {

namespace {
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Resets the caller's variable to -1, so closing the same field twice does nothing instead of
// hitting a descriptor number that has been reused since.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}
}  // namespace

// Drains the descriptor until read reports EAGAIN, so it must be non-blocking or the caller's
// frame loop would hang here. An unfinished line waits in pending_: after "ab\ncd" the caller gets
// "ab", and "cd" stays until its newline arrives.
bool LineReader::Read(std::vector<std::string>& lines) {
    if (fd_ < 0) return false;
    char buffer[4096];
    while (open_) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // No early return: lines that came in just before the close are still handed out below,
        // along with the false.
        open_ = false;  // end of file or a broken pipe
    }
    size_t start = 0;
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
        lines.push_back(pending_.substr(start, end - start));
        start = end + 1;
    }
    pending_.erase(0, start);
    return open_;
}

bool WriteLine(int fd, std::string_view line) {
    std::string data(line);
    data.push_back('\n');
    size_t done = 0;
    int stalls = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Stalls are counted over the whole line and not reset by progress, so a reader that stops
        // draining a full pipe costs at most 999 waits of 10 ms, about ten seconds, before the
        // result is false.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 1000) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 10);
            continue;
        }
        return false;
    }
    return true;
}

bool SpawnSelf(const std::string& name, const std::vector<std::string>& args, ChildProcess& out) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    // Built before the fork, since the child may not allocate. argv only points into these
    // strings, so they must not change afterwards.
    std::vector<std::string> argvStrings;
    argvStrings.push_back("bench_net_load");
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);  // the coordinator died before the line above
        // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive the exec while
        // the original pipe ends close.
        if (dup2(toChild[0], 0) < 0 || dup2(fromChild[1], 1) < 0) _exit(1);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end of fromChild itself, it
    // would never read end of file.
    close(toChild[0]);
    close(fromChild[1]);
    SetNonBlocking(fromChild[0]);
    SetNonBlocking(toChild[1]);
    out.name = name;
    out.pid = pid;
    out.toChild = toChild[1];
    out.fromChild = LineReader(fromChild[0]);
    out.exited = false;
    return true;
}

void StopChildren(std::vector<ChildProcess>& children, std::chrono::milliseconds grace) {
    for (ChildProcess& c : children) CloseFd(c.toChild);
    const auto reap = [&] {
        bool all = true;
        for (ChildProcess& c : children) {
            // A pid of -1 must not get through: waitpid would take it as any child, and kill as
            // every process we may signal.
            if (c.exited || c.pid <= 0) continue;
            int status = 0;
            const pid_t r = waitpid(c.pid, &status, WNOHANG);
            // ECHILD means there is nothing left to wait for, so the child counts as exited and
            // does not use up the whole grace.
            if (r == c.pid || (r < 0 && errno == ECHILD)) {
                c.exited = true;
            } else {
                all = false;
            }
        }
        return all;
    };
    const auto waitFor = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!reap() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // Each stage ends early once all are reaped; at worst the three together take three times
    // grace.
    waitFor(grace);
    for (ChildProcess& c : children)
        if (!c.exited && c.pid > 0) kill(c.pid, SIGTERM);
    waitFor(grace);
    for (ChildProcess& c : children)
        if (!c.exited && c.pid > 0) kill(c.pid, SIGKILL);
    waitFor(grace);
    for (ChildProcess& c : children) {
        const int fd = c.fromChild.Fd();
        if (fd >= 0) close(fd);
        c.fromChild = LineReader();
    }
}

ParentLink::ParentLink() : in_(0) {
    // Without this, writing to a coordinator that has gone would kill the process; now write fails
    // and WriteLine returns false.
    signal(SIGPIPE, SIG_IGN);
    SetNonBlocking(0);
}

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}


bool PinToCores(int first, int last) {
    if (first < 0 || last < first) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = first; c <= last && c < CPU_SETSIZE; ++c) CPU_SET(c, &set);
    // Pid 0 is the calling thread, and threads it creates later inherit the mask, so call this
    // before starting workers.
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

CoreTimes ReadCoreTimes() {
    CoreTimes times;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr) return times;
    char line[512];
    while (std::fgets(line, sizeof(line), f)) {
        // "cpuN user nice system idle iowait irq softirq steal ..."; the aggregate "cpu " is skipped.
        if (std::strncmp(line, "cpu", 3) != 0 || line[3] == ' ') continue;
        unsigned long long v[8] = {};
        int core = 0;
        // Needs the core number and at least four counters; later ones that are absent stay zero.
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &core, &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7]) < 5 ||
            core < 0)
            continue;
        const auto index = static_cast<size_t>(core);
        // Indexed by core number, not line order, so a core missing from the list leaves zeros in
        // its place.
        if (times.busy.size() <= index) {
            times.busy.resize(index + 1);
            times.total.resize(index + 1);
        }
        uint64_t total = 0;
        for (unsigned long long x : v) total += x;
        times.total[index] = total;
        // Idle and iowait are not busy: with user 100, system 50, idle 800 and iowait 50, total is
        // 1000 and busy 150.
        times.busy[index] = total - v[3] - v[4];
    }
    std::fclose(f);
    return times;
}

namespace {
double ClockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

// Two readings can be subtracted only if the same thread took both.
double ThreadCpuSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace bm::loadrun
