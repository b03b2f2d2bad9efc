// Load of the services backend the way an HTTP load tool drives it: many concurrent keep-alive
// connections on loopback, each sending its next request as soon as the last one is answered,
// for cloud-save loads and saves, score posts and ticket polls at 64 and at 1,000 connections.
// Reports requests a second, latency percentiles, failed and timed-out requests.
#include "services/backend/ServicesBackend.h"

#include "engine/core/Log.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Also the number of players signed in by the rig, so each connection index below it has its own
// token, ticket and score slot.
constexpr int kMaxConnections = 1000;
constexpr auto kRunTime = std::chrono::seconds(3);
constexpr auto kRequestTimeout = std::chrono::seconds(10);
constexpr int kLoadThreads = 4;

// The backend under test plus what the load needs to talk to it. Built once in main and shared by
// all the benchmarks, so scores and saved data carry over from one run to the next. The clock
// lambda holds a pointer to this object, so it must stay at one address while the backend lives.
struct Rig {
    std::filesystem::path dir;
    std::unique_ptr<bm::services::ServicesBackend> backend;
    uint16_t port = 0;
    std::vector<std::string> tokens;
    std::vector<std::string> tickets;
    std::vector<int64_t> scores = std::vector<int64_t>(kMaxConnections, 0);  // last posted, per player
    // Atomic because the constructor changes it after the backend has started and may be reading
    // the clock.
    std::atomic<int64_t> clockOffsetMs{0};

    Rig() {
        dir = std::filesystem::temp_directory_path() / ("bm-bench-services-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        bm::services::ServicesSettings settings;
        // Port 0 asks the system for a free port; Start returns the one to connect to.
        settings.port = 0;
        settings.maxConnections = kMaxConnections + 64;
        settings.maxConnectionsPerAddress = kMaxConnections + 64;  // every client is on loopback
        settings.databasePath = (dir / "bench.db").string();
        settings.telemetryPath = (dir / "telemetry.jsonl").string();
        settings.serverCredential = "bench-server-credential";
        settings.launcherEnabled = false;
        settings.rateLimitPerSecond = 1e9;
        settings.rateLimitBurst = 1e9;
        // Players sign in six hours back, so their sessions are old enough for every score posted.
        bm::services::BackendParts parts;
        parts.now = [this] { return bm::services::SystemNowMs() + clockOffsetMs.load(); };
        clockOffsetMs = -6 * 3'600'000;
        backend = std::make_unique<bm::services::ServicesBackend>(settings, std::move(parts));
        port = backend->Start();

        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < kMaxConnections; ++i) {
            const Json player = Post(client, "/v1/auth/anonymous",
                                     {{"environment", "qa"}, {"installId", "bench-install-00000" + std::to_string(i)}}, "");
            tokens.push_back(player["token"]);
        }
        // Back to the present before the server signs in and the tickets are made, so that just
        // the player sessions are six hours old.
        clockOffsetMs = 0;
        const auto server = Post(client, "/v1/auth/server", {{"environment", "qa"}, {"credential", settings.serverCredential}}, "");
        Post(client, "/v1/fleet/servers",
             {{"queueName", "bench-queue"}, {"address", "127.0.0.1"}, {"port", 7979}, {"capacity", 10'000}},
             server["token"]);
        for (const std::string& token : tokens) {
            // Tickets are made in token order, so tickets[i] belongs to the player of tokens[i].
            // BM_TicketPoll relies on this when it indexes both by connection.
            tickets.push_back(Post(client, "/v1/matchmaker/tickets", {{"queueName", "bench-queue"}}, token)["id"]);
        }
    }
    ~Rig() {
        // The backend goes first: it reads clockOffsetMs through its clock and its database and
        // telemetry files lie in the directory removed next.
        backend.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static Json Post(httplib::Client& client, const std::string& path, const Json& body, const std::string& token) {
        httplib::Headers headers;
        // The sign-in calls pass an empty token, as they have none yet, and go out without the
        // header.
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        const auto result = client.Post(path, headers, body.dump(), "application/json");
        // No answer at all and any status from 300 up both end the set-up, so no benchmark runs
        // against a half-built rig.
        if (!result || result->status >= 300) throw std::runtime_error("bench set-up failed at " + path);
        return Json::parse(result->body);
    }
};

// Not owned. Set by main before the benchmarks run and read by the load threads without a lock,
// since it does not change while they run.
Rig* rig = nullptr;

// The bytes of request number `sequence` on connection `connection`.
using RequestMaker = std::function<std::string(int connection, int64_t sequence)>;

// No Connection header is sent: HTTP/1.1 keeps the connection open by default, which the closed
// loop needs.
std::string Get(const std::string& path, const std::string& token) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

std::string Post(const std::string& path, const std::string& token, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Each load thread fills its own, so counting needs no lock; RunLoad adds them up after the join.
// An answer with an error status counts as answered and as failed, and its latency is kept. A
// request that timed out leaves no latency sample.
struct LoadResult {
    int64_t answered = 0;
    int64_t failed = 0;    // an error status, or the connection lost mid-request
    int64_t timedOut = 0;  // no answer within kRequestTimeout
    std::vector<int64_t> latencyUs;
};

int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    // Sends small requests at once instead of letting Nagle's algorithm hold them back, which
    // would show up as latency.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// Drives connections [first, last) from one thread until `until`: a closed loop per connection.
LoadResult DriveConnections(int first, int last, const RequestMaker& make, Clock::time_point until) {
    // What one connection must remember between epoll events. At most one request is out at a
    // time, so a single send buffer and a single receive buffer are enough.
    struct Client {
        int fd = -1;
        int index = 0;
        int64_t sequence = 0;
        bool pending = false;  // a request is out
        std::string out;
        size_t sent = 0;
        std::string in;
        Clock::time_point started;
    };
    LoadResult result;
    const int epoll = ::epoll_create1(0);
    // Sized once and not resized after, so the slot number stored in each epoll event keeps naming
    // the same client.
    std::vector<Client> clients(static_cast<size_t>(last - first));
    // The clock starts before the first byte is sent, so time spent waiting for socket space
    // counts as latency. Clearing the input loses nothing, because the previous answer was
    // complete and no other request was out.
    const auto begin = [&](Client& c) {
        c.out = make(c.index, c.sequence++);
        c.sent = 0;
        c.in.clear();
        c.pending = true;
        c.started = Clock::now();
    };
    const auto connect = [&](Client& c, size_t slot) {
        // Closing the old descriptor also takes it out of the epoll set, so no explicit removal is
        // needed.
        if (c.fd >= 0) ::close(c.fd);
        c.fd = Connect(rig->port);
        if (c.fd < 0) return false;
        epoll_event event{};
        // Edge-triggered: an event comes when readiness changes, not while it lasts. So progress
        // must go on until a call reports EAGAIN, or the connection could wait for an event that
        // does not come. Watching both directions from the start spares a change of registration
        // after a partial send.
        event.events = EPOLLIN | EPOLLOUT | EPOLLET;
        event.data.u64 = slot;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &event);
        return true;
    };
    // Sends, reads, and sends the next request once one is answered; false when the connection
    // is gone (closed by the server after its last request, or lost).
    const auto progress = [&](Client& c) {
        for (;;) {
            // Nothing is out, which happens once `until` has passed: the connection stays open but
            // idle.
            if (!c.pending) return true;
            while (c.sent < c.out.size()) {
                // The socket itself is blocking, so each call asks not to wait; one slow
                // connection would otherwise stall all the others of this thread. MSG_NOSIGNAL
                // turns a write to a closed connection into an error instead of a signal that ends
                // the process.
                const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                // EAGAIN means the socket is full for now and the next event resumes from `sent`.
                // Any other error means the connection is lost.
                if (n < 0) return errno == EAGAIN;
                c.sent += static_cast<size_t>(n);
            }
            char buffer[16384];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) return errno == EAGAIN;
            c.in.append(buffer, static_cast<size_t>(n));
            const size_t headEnd = c.in.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            size_t length = 0;
            const size_t at = c.in.find("Content-Length: ");
            // A match past the end of the head would be body text, so it is ignored. Without the
            // header the length stays 0 and the answer ends with its head. The 16 skips
            // "Content-Length: " itself.
            if (at != std::string::npos && at < headEnd) {
                std::from_chars(c.in.data() + at + 16, c.in.data() + headEnd, length);
            }
            // The 4 is the blank line after the head. With headEnd at 150 and a length of 40 the
            // answer is complete at 194 bytes; until then the loop reads on.
            if (c.in.size() < headEnd + 4 + length) continue;
            // The status follows the 9 characters of "HTTP/1.1 ", and atoi stops at the space
            // after it.
            const int status = std::atoi(c.in.c_str() + 9);
            const bool closing = c.in.find("Connection: close") < headEnd;
            c.pending = false;
            ++result.answered;
            if (status < 200 || status >= 300) ++result.failed;
            result.latencyUs.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.started).count());
            if (closing) return false;  // the server's per-connection request limit
            if (Clock::now() < until) begin(c);
        }
    };
    const auto reconnect = [&](Client& c, size_t slot) {
        // An answered request has already cleared `pending`, so a close announced by the server is
        // not a failure. The time-out path clears it too, so that request is counted under
        // timedOut alone.
        if (c.pending) ++result.failed;  // lost mid-request
        c.pending = false;
        if (!connect(c, slot)) {
            ++result.failed;
            return;
        }
        if (Clock::now() < until) begin(c);
        if (!progress(c)) ++result.failed;
    };
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i].index = first + static_cast<int>(i);
        if (!connect(clients[i], i)) ++result.failed;
    }
    // Starts after the loop above has tried every connection of this thread, so the first requests
    // meet the full set of connections.
    for (Client& c : clients) {
        if (c.fd < 0) continue;
        begin(c);
        progress(c);
    }
    epoll_event events[256];
    // Past `until` no new request starts; those still out are waited for up to the time-out.
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool anyPending = false;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            // Requests are timed out by this scan, not by the socket. The 10 ms limit on
            // epoll_wait brings the loop back here even when no event arrives.
            if (c.pending && now - c.started > kRequestTimeout) {
                ++result.timedOut;
                c.pending = false;
                ::close(c.fd);
                // Keeps connect from closing the same number again, which by then may belong to a
                // socket of another thread.
                c.fd = -1;
                if (now < until) reconnect(c, i);
            }
            anyPending = anyPending || c.pending;
        }
        // A request sent 2.9 s into the run and not answered is given up soon after 12.9 s, so a
        // run can last well beyond kRunTime.
        if (now >= until && !anyPending) break;
        const int n = ::epoll_wait(epoll, events, 256, 10);
        for (int e = 0; e < n; ++e) {
            const size_t slot = events[e].data.u64;
            Client& c = clients[slot];
            if (c.fd >= 0 && !progress(c)) reconnect(c, slot);
        }
    }
    for (Client& c : clients) {
        if (c.fd >= 0) ::close(c.fd);
    }
    ::close(epoll);
    return result;
}

// User and system time summed over all threads of the process, so it can grow faster than the wall
// clock.
double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunLoad(benchmark::State& state, const RequestMaker& make) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        const Clock::time_point until = start + kRunTime;
        std::vector<LoadResult> parts(kLoadThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kLoadThreads; ++t) {
            threads.emplace_back([&, t] {
                // Neighbouring ranges share their bound, so no connection is skipped or driven
                // twice: 64 connections give 0-16, 16-32, 32-48 and 48-64. Each thread writes its
                // own element of a vector that does not grow.
                parts[t] = DriveConnections(connections * t / kLoadThreads, connections * (t + 1) / kLoadThreads, make, until);
            });
        }
        for (std::thread& thread : threads) thread.join();
        // Taken after the join, so the wait for the last answers is included and the request rate
        // is divided by the time really spent.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpuSeconds = ProcessCpuSeconds() - cpuBefore;
        LoadResult all;
        for (LoadResult& part : parts) {
            all.answered += part.answered;
            all.failed += part.failed;
            all.timedOut += part.timedOut;
            all.latencyUs.insert(all.latencyUs.end(), part.latencyUs.begin(), part.latencyUs.end());
        }
        std::sort(all.latencyUs.begin(), all.latencyUs.end());
        const auto percentileMs = [&](double p) {
            if (all.latencyUs.empty()) return 0.0;
            // Picks a sample by rank, without interpolation: for p = 0.50 and 4 samples the index
            // is 2, the third smallest. The min keeps the index inside the list.
            const size_t at = std::min(all.latencyUs.size() - 1, static_cast<size_t>(p * static_cast<double>(all.latencyUs.size())));
            return static_cast<double>(all.latencyUs[at]) / 1000.0;
        };
        state.SetIterationTime(seconds);
        state.counters["req_per_s"] = static_cast<double>(all.answered) / seconds;
        state.counters["p50_ms"] = percentileMs(0.50);
        state.counters["p99_ms"] = percentileMs(0.99);
        state.counters["max_ms"] = all.latencyUs.empty() ? 0.0 : static_cast<double>(all.latencyUs.back()) / 1000.0;
        state.counters["failed"] = static_cast<double>(all.failed);
        state.counters["timed_out"] = static_cast<double>(all.timedOut);
        // Services and load generator together: the cores this process kept busy, and the CPU
        // time each answered request cost.
        state.counters["cores_busy"] = cpuSeconds / seconds;
        state.counters["cpu_us_per_req"] = all.answered > 0 ? cpuSeconds * 1e6 / static_cast<double>(all.answered) : 0.0;
    }
}

const std::string& TokenOf(int connection) { return rig->tokens[static_cast<size_t>(connection) % rig->tokens.size()]; }

void BM_CloudSaveLoad(benchmark::State& state) {
    RunLoad(state, [](int connection, int64_t) {
        return Get("/v1/cloudsave/items?keys=UserSettingsData,UserCharacterData,UserSkillData", TokenOf(connection));
    });
}

void BM_CloudSaveSave(benchmark::State& state) {
    const std::string body = Json{{"items", {{{"key", "UserSettingsData"},
                                              {"value", {{"cameraLook_Sensitivity", 15}, {"cameraAim_Sensitivity", 5},
                                                         {"background_Sounds", 0.5}, {"player_Sounds", 0.5}}}}}}}
                                 .dump();
    // Capturing the body by reference is sound because RunLoad joins its threads before it
    // returns.
    RunLoad(state, [&body](int connection, int64_t) { return Post("/v1/cloudsave/items", TokenOf(connection), body); });
}

void BM_ScorePost(benchmark::State& state) {
    // Every post beats the last one of its player, so every post is a write.
    RunLoad(state, [](int connection, int64_t) {
        // One thread drives a given connection, so its slot needs no lock. Scores go 0.01, 0.02
        // and so on, and carry on through the 1,000-connection run.
        const int64_t score = ++rig->scores[static_cast<size_t>(connection)];
        const std::string body = Json{{"score", static_cast<double>(score) / 100.0}, {"metadata", {{"Kills", "3"}}}}.dump();
        return Post("/v1/leaderboards/longestTimeInGame/scores", TokenOf(connection), body);
    });
}

void BM_TicketPoll(benchmark::State& state) {
    RunLoad(state, [](int connection, int64_t) {
        return Get("/v1/matchmaker/tickets/" + rig->tickets[static_cast<size_t>(connection) % rig->tickets.size()],
                   TokenOf(connection));
    });
}

// One iteration, because RunLoad itself keeps the load up for kRunTime. Manual time makes the
// library report the seconds RunLoad measured.
#define BM_SERVICES_LOAD(fn) BENCHMARK(fn)->Arg(64)->Arg(kMaxConnections)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
BM_SERVICES_LOAD(BM_CloudSaveLoad);
BM_SERVICES_LOAD(BM_CloudSaveSave);
BM_SERVICES_LOAD(BM_ScorePost);
BM_SERVICES_LOAD(BM_TicketPoll);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bm::Log::SetEnabled(false);
    // Built after logging is turned off, so the thousands of set-up requests are not logged
    // through it.
    Rig instance;
    rig = &instance;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
