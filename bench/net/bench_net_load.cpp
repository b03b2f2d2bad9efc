// Load run: the game's server (the dedicated server's composition, on a real map, with bots) and
// many of the game's thin clients spread over several client processes, all on 127.0.0.1, playing
// at 60 Hz for a bounded time; prints the server's tick time and CPU, the downstream each player
// gets, command loss, connection success and how long remote ghosts' interpolation ran dry.
// "--transport-only" runs the synthetic stand-in on both ends instead, for the transport alone.
#include "bench/net/LoadRunProcess.h"
#include "bench/net/LoadRunRoles.h"
#include "engine/core/Resources.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace bm::loadrun;
using Clock = std::chrono::steady_clock;

// Zero or negative values stand for "not chosen". main settles seconds, warmup and the content
// root before any role runs, while RunCoordinator settles connectTimeout and serverCores itself.
struct RunOptions {
    GameRunOptions game;
    int connections = 1000;
    int processes = 8;
    // 0: two minutes of play, or 15 s of the transport alone.
    double seconds = 0;
    // Connection attempts per second over all client processes; 0 picks the default.
    double connectRate = 50;
    // 0: long enough for every attempt at the connect rate, plus a margin.
    double connectTimeout = 0;
    // Negative: 5 s once the characters are in (the game), 3 s (the transport alone).
    double warmup = -1;
    bool log = false;
    // The server prints the wall time of its systems per tick over the window.
    bool systemTimes = false;
    // Cores the server keeps to (the first ones); the client processes get the rest. 0 picks 8,
    // or half the cores on a machine with fewer than 12.
    int serverCores = 0;
};

constexpr const char* Usage =
    "usage: bench_net_load [--connections N] [--bots B] [--map NAME] [--processes P] [--seconds S]\n"
    "                      [--connect-rate R] [--connect-timeout S] [--warmup S] [--server-cores C]\n"
    "                      [--target-kbps K] [--relevancy M] [--snapshot-rate H] [--content DIR] [--transport-only]\n"
    "                      [--log] [--system-times]\n"
    "  defaults: 1000 thin clients over 8 client processes and 250 bots on MegapolisCity, a 120 s window,\n"
    "  the server on 8 cores (half of them below 12) and the clients on the others; a server whose game\n"
    "  sets no downstream budget gets 100 kbit/s per connection and a 150 m interest radius (0: none);\n"
    "  --snapshot-rate: snapshots a second, a divisor of the 60 Hz tick (default: the game's);\n"
    "  --transport-only: the synthetic command stand-in with no game (15 s window); traffic stays on 127.0.0.1\n";

// Accepts the text only as a whole number of type T: "12x", an empty string, a leading space or a
// plus sign give nothing, and so does a value outside T, such as 70000 for a uint16_t.
template <typename T>
std::optional<T> ParseNumber(const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use without calling that an error, so the
    // end pointer has to be compared too.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The command line of every role; the coordinator also ignores Google Benchmark flags, which the
// benchmark script hands to every bench program.
struct Arguments {
    // Empty for the coordinator, which is what a run started by hand without --role becomes.
    std::string role;
    RunOptions run;
    uint16_t port = 0;
    int worlds = 0;
    // Stays 0 unless given; main then hands the role 120 s instead.
    double deadline = 0;
    double connectInterval = 0.1;
    // Both core numbers are inclusive, and -1 means that no range was given; they are passed on to
    // the role unchanged.
    int firstCore = -1;
    int lastCore = -1;
};

// Options without a value are dealt with first and skip the rest of the loop. Everything past them
// takes the next word as its value, reports a bad one in a single place at the end, and returns
// nothing so that main can exit with 2.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Drops a single word by its prefix, which fits the --benchmark_x=y form.
        if (arg.rfind("--benchmark", 0) == 0) continue;
        if (arg == "--log") {
            a.run.log = true;
            continue;
        }
        if (arg == "--system-times") {
            a.run.systemTimes = true;
            continue;
        }
        if (arg == "--transport-only") {
            a.run.game.enabled = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bench_net_load: %s needs a value\n%s", arg.c_str(), Usage);
            return std::nullopt;
        }
        const std::string value = argv[++i];
        bool ok = true;
        // Both limits are allowed. On a bad value the target keeps what it had and only ok
        // changes, so the branches below may go on to use the target; the check after the chain
        // still rejects the option.
        const auto setInt = [&](int& out, int low, int high) {
            const auto v = ParseNumber<int>(value);
            ok = v && *v >= low && *v <= high;
            if (ok) out = *v;
        };
        // Also serves for metres and for the connect rate. The text "nan" parses as a number but
        // fails both comparisons, so it is refused like any value out of range.
        const auto setSeconds = [&](double& out, double low, double high) {
            const auto v = ParseNumber<double>(value);
            ok = v && *v >= low && *v <= high;
            if (ok) out = *v;
        };
        if (arg == "--role") {
            a.role = value;
            ok = value == "server" || value == "client";
        } else if (arg == "--connections") {
            setInt(a.run.connections, 1, 4000);
        } else if (arg == "--bots") {
            setInt(a.run.game.bots, 0, 4000);
        } else if (arg == "--map") {
            const auto map = game::ParseMap(value);
            ok = map.has_value();
            if (ok) a.run.game.map = *map;
        } else if (arg == "--target-kbps") {
            int kbps = 0;
            setInt(kbps, 0, 100000);
            // The option is in kbit/s and the field in bit/s: 100 becomes 100,000. The upper limit
            // gives 100,000,000, well within 32 bits.
            a.run.game.targetBitsPerSecond = static_cast<uint32_t>(kbps) * 1000u;
        } else if (arg == "--relevancy") {
            double metres = 0;
            setSeconds(metres, 0, 100000);
            a.run.game.relevancyRadius = static_cast<float>(metres);
        } else if (arg == "--snapshot-rate") {
            setInt(a.run.game.snapshotRate, 1, 60);
            // Snapshots have to fall on whole ticks: 20 passes as every third tick, 25 is refused.
            // ok is tested first because a refused number leaves the old rate in place, and that
            // may be 0.
            ok = ok && 60 % a.run.game.snapshotRate == 0;
        } else if (arg == "--content") {
            a.run.game.contentRoot = value;
            ok = std::filesystem::is_directory(a.run.game.contentRoot);
        } else if (arg == "--processes") {
            setInt(a.run.processes, 1, 64);
        } else if (arg == "--seconds") {
            setSeconds(a.run.seconds, 1, 600);
        } else if (arg == "--connect-rate") {
            setSeconds(a.run.connectRate, 1, 10000);
        } else if (arg == "--connect-interval") {
            setSeconds(a.connectInterval, 0, 60);
        } else if (arg == "--connect-timeout") {
            setSeconds(a.run.connectTimeout, 1, 300);
        } else if (arg == "--server-cores") {
            setInt(a.run.serverCores, 1, 1024);
        } else if (arg == "--first-core") {
            setInt(a.firstCore, 0, 4095);
        } else if (arg == "--last-core") {
            setInt(a.lastCore, 0, 4095);
        } else if (arg == "--warmup") {
            setSeconds(a.run.warmup, 0, 60);
        } else if (arg == "--port") {
            int port = 0;
            setInt(port, 1, 65535);
            // The range check above keeps the number within 16 bits, and it rules out 0, which
            // main reads as "no port given".
            a.port = static_cast<uint16_t>(port);
        } else if (arg == "--worlds") {
            setInt(a.worlds, 1, 4000);
        } else if (arg == "--deadline") {
            setSeconds(a.deadline, 1, 3600);
        } else {
            std::fprintf(stderr, "bench_net_load: unknown option %s\n%s", arg.c_str(), Usage);
            return std::nullopt;
        }
        if (!ok) {
            std::fprintf(stderr, "bench_net_load: bad value '%s' for %s\n%s", value.c_str(), arg.c_str(), Usage);
            return std::nullopt;
        }
    }
    return a;
}

// Splits at any run of white space, so a blank line gives an empty list, which Take has to test
// for before looking at the first word.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// "result key=value ..." as numbers by key.
std::map<std::string, double> ParseResult(const std::vector<std::string>& words) {
    std::map<std::string, double> values;
    // Starts at 1 because word 0 names the kind of line.
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) continue;
        // A value that isn't a number leaves its key out, and the readers of these maps take a
        // missing key as 0. For a repeated key the last value counts.
        if (const auto v = ParseNumber<double>(words[i].substr(eq + 1))) values[words[i].substr(0, eq)] = *v;
    }
    return values;
}

// Everything the children have said.
struct Reports {
    // Set once the server listens; the coordinator can't start clients before it, as they are
    // given this port.
    std::optional<uint16_t> port;
    std::string serverError;
    int serverConnected = 0;
    // The most the server held at once (clients leave at the end of the run).
    int serverConnectedPeak = 0;
    // One entry per client process, at its child number less one. This list, clients and
    // clientDone must be sized before the first client line is taken.
    std::vector<int> clientConnected;
    // The first and last tick exactly as the server wrote them; the coordinator forwards the words
    // without reading them as numbers.
    std::optional<std::pair<std::string, std::string>> window;
    std::map<std::string, double> server;
    bool serverDone = false;
    std::vector<std::map<std::string, double>> clients;
    std::vector<bool> clientDone;
    // This list and the other sample lists pool the values of all client processes, so percentiles
    // are over the whole run and not per process.
    std::vector<float> rtt;
    std::vector<float> loss;
    std::vector<float> echo;
    std::vector<float> down;
    std::map<std::string, double> serverCpu;
    std::map<std::string, double> transport;
    std::vector<float> coreBusy;
    // The game: the server's characters now (bots, humans, dead), over the window, and what the
    // thin clients saw.
    int censusBots = 0;
    int censusHumans = 0;
    int censusPlayers = 0;  // in the match, with a character or waiting for one
    std::map<std::string, double> gameServer;
    std::vector<float> dry;
    double deaths = 0;
    double respawnRequests = 0;

    int ClientsConnected() const { return std::accumulate(clientConnected.begin(), clientConnected.end(), 0); }
    // Holds for an empty list too, so it means something only after RunCoordinator has sized
    // clientDone.
    bool AllClientsDone() const { return std::all_of(clientDone.begin(), clientDone.end(), [](bool d) { return d; }); }

    // Sorts one line by its first word and by who sent it. Child 0 is the server, which relies on
    // RunCoordinator putting it first. A line of an unknown kind, or one that comes from the wrong
    // side, is dropped without a message.
    void Take(size_t child, const std::string& line) {
        const auto words = Words(line);
        if (words.empty()) return;
        const bool isServer = child == 0;
        // Wraps to a huge number for the server, so it may be used as an index only where isServer
        // is false.
        const size_t client = child - 1;
        if (words[0] == "listening" && words.size() == 2 && isServer) {
            if (const auto p = ParseNumber<uint16_t>(words[1])) port = *p;
        } else if (words[0] == "error" && isServer) {
            serverError = line.substr(6);
        } else if (words[0] == "connected" && words.size() == 2) {
            // The line carries the sender's current count, so it replaces the earlier one instead
            // of adding to it.
            const int n = ParseNumber<int>(words[1]).value_or(0);
            (isServer ? serverConnected : clientConnected[client]) = n;
            if (isServer) serverConnectedPeak = std::max(serverConnectedPeak, n);
        } else if (words[0] == "window" && words.size() == 3 && isServer) {
            window = std::make_pair(words[1], words[2]);
        } else if (words[0] == "result") {
            (isServer ? server : clients[client]) = ParseResult(words);
        } else if (words[0] == "census" && words.size() == 6 && isServer) {
            censusBots = ParseNumber<int>(words[1]).value_or(0);
            censusHumans = ParseNumber<int>(words[2]).value_or(0);
            // "census 250 900 100 1150 30" gives 250 bots, 900 humans and 1150 + 30 = 1180
            // players; the third number is not used.
            censusPlayers = ParseNumber<int>(words[4]).value_or(0) + ParseNumber<int>(words[5]).value_or(0);
        } else if (words[0] == "game" && isServer) {
            gameServer = ParseResult(words);
        } else if (words[0] == "play" && !isServer) {
            const auto values = ParseResult(words);
            // Added up over the client processes. Any key other than deaths counts as respawn
            // requests, so a new key on this line would need its own case here.
            for (const auto& [key, value] : values) (key == "deaths" ? deaths : respawnRequests) += value;
        } else if (words[0] == "dry" && !isServer) {
            for (size_t i = 1; i < words.size(); ++i)
                if (const auto v = ParseNumber<float>(words[i])) dry.push_back(*v);
        } else if (words[0] == "transport" && isServer) {
            transport = ParseResult(words);
        } else if (words[0] == "cpu" && isServer) {
            serverCpu = ParseResult(words);
        } else if (words[0] == "cores" && isServer) {
            for (size_t i = 1; i < words.size(); ++i)
                if (const auto v = ParseNumber<float>(words[i])) coreBusy.push_back(*v);
        } else if ((words[0] == "rtt" || words[0] == "loss" || words[0] == "echo" || words[0] == "down") && !isServer) {
            // The four kinds of samples differ only in the list they go to. Values are appended,
            // so a client may spread its samples over several lines.
            auto& out = words[0] == "rtt" ? rtt : words[0] == "loss" ? loss : words[0] == "echo" ? echo : down;
            for (size_t i = 1; i < words.size(); ++i)
                if (const auto v = ParseNumber<float>(words[i])) out.push_back(*v);
        } else if (words[0] == "done") {
            if (isServer) {
                serverDone = true;
            } else {
                clientDone[client] = true;
            }
        }
    }
};

// Reads the children's lines until done() holds or the time is up; false on time-out or when a
// child closes its output while allowEof is not set.
bool PumpUntil(std::vector<ChildProcess>& children, Reports& reports, double timeoutSeconds,
               const std::function<bool()>& done, bool allowEof = false) {
    // Fixed once at the start, so a steady flow of lines can't stretch the wait.
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    // The condition is tested before the clock: if it already holds, the result is true even with
    // a time-out of 0.
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        std::vector<pollfd> fds;
        // poll skips negative descriptors, so a closed child keeps its place in the list without
        // waking the loop.
        for (const ChildProcess& c : children) fds.push_back({c.fromChild.IsOpen() ? c.fromChild.Fd() : -1, POLLIN, 0});
        // Used only to sleep until something arrives; its result isn't looked at and every open
        // child is read afterwards. The cap of 100 ms makes done() run regularly even when all
        // children are silent, which the progress notes during the spawn phase depend on.
        poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 100)));
        for (size_t i = 0; i < children.size(); ++i) {
            if (!children[i].fromChild.IsOpen()) continue;
            std::vector<std::string> lines;
            const bool open = children[i].fromChild.Read(lines);
            // Lines are taken before the end of output is judged, so a child's last words still
            // count.
            for (const std::string& line : lines) reports.Take(i, line);
            // Asks done() once more, because the lines just taken may have met the condition; a
            // child that reports and then leaves at once is no failure.
            if (!open && !allowEof && !done()) {
                std::fprintf(stderr, "bench_net_load: %s exited early\n", children[i].name.c_str());
                return false;
            }
        }
    }
    return true;
}

// Passing 1 for from leaves out the server at index 0.
void SendAll(std::vector<ChildProcess>& children, size_t from, const std::string& line) {
    for (size_t i = from; i < children.size(); ++i) WriteLine(children[i].toChild, line);
}

// Takes its own copy because it sorts, so the caller's samples keep their order. Without samples
// it gives 0.
float Percentile(std::vector<float> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: with 5 values, p = 0.5 gives 2.5 and so index 2, the median, and
    // p = 0.99 gives 4.46 and so index 4, the largest. p = 1.0 picks the maximum.
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double Mean(const std::vector<float>& values) {
    if (values.empty()) return 0;
    // Starting from 0.0 makes the sum run in double, which keeps long lists of floats accurate.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// A client that never reported, or whose result lacks the key, adds nothing, so the totals cover
// just the processes that answered.
double Sum(const std::vector<std::map<std::string, double>>& results, const std::string& key) {
    double total = 0;
    for (const auto& r : results) {
        const auto it = r.find(key);
        if (it != r.end()) total += it->second;
    }
    return total;
}

// Starts from 0, so it suits quantities that can't be negative and gives 0 when no client has the
// key.
double Max(const std::vector<std::map<std::string, double>>& results, const std::string& key) {
    double most = 0;
    for (const auto& r : results) {
        const auto it = r.find(key);
        if (it != r.end()) most = std::max(most, it->second);
    }
    return most;
}

// Works on whatever has been reported: a missing key reads as 0, and ratios over reported counts
// test the divisor first, so a silent child shows up as zeros and not as inf or nan.
void PrintSummary(const RunOptions& o, const Reports& r, int serverCores, int cores) {
    const auto s = [&](const char* key) {
        const auto it = r.server.find(key);
        return it == r.server.end() ? 0.0 : it->second;
    };
    const auto cpu = [&](const char* key) {
        const auto it = r.serverCpu.find(key);
        return it == r.serverCpu.end() ? 0.0 : it->second;
    };
    const double packets = s("commandPackets");
    const double ticks = s("ticks");
    // The two timed parts of receiving, in microseconds: 0.3 s and 0.2 s over 100,000 packets come
    // to 5 us per command.
    const double receiveUs = (s("receiveSeconds") + s("commandSeconds")) * 1e6;
    const double sent = Sum(r.clients, "windowSent");
    // Sent is summed over the clients while received is the server's own count; both refer to the
    // window's ticks, and the loss figure below compares them.
    const double received = s("windowPackets");
    const double clientFrames = Sum(r.clients, "frames");

    if (o.game.enabled) {
        fmt::print("bench_net_load: the game on {0}: {1} thin clients asked over {2} client processes and {3} bots "
                   "({4} players), {5:.0f} s window at 60 Hz, 127.0.0.1\n",
                   game::MapName(o.game.map), o.connections, o.processes, o.game.bots, o.connections + o.game.bots,
                   o.seconds);
    } else {
        fmt::print("bench_net_load: transport only: {0} connections asked over {1} client processes of thin-client "
                   "worlds, {2:.0f} s window at 60 Hz, 127.0.0.1\n",
                   o.connections, o.processes, o.seconds);
    }
    fmt::print("  connections established     {0} on the server at most ({1}..{2} during the window), {3} on the clients\n",
               r.serverConnectedPeak, s("minConnected"), s("maxConnected"), Sum(r.clients, "connected"));
    if (!o.game.enabled) fmt::print("  server receive per command  {0:.3f} us  (transport, handshakes and queuing {1:.3f} us; "
               "decoding and storing {2:.3f} us) over {3:.0f} command packets\n",
               packets > 0 ? receiveUs / packets : 0.0, packets > 0 ? s("receiveSeconds") * 1e6 / packets : 0.0,
               packets > 0 ? s("commandSeconds") * 1e6 / packets : 0.0, packets);
    // The same step time is spread in two ways: 2 s over 1,000 ticks is 2,000 us per tick, and
    // with 1,000,000 connection ticks it is 2 us per connection per tick. The second figure allows
    // for connections that were not there the whole time.
    fmt::print("  server tick                 {0:.1f} us per tick, {1:.3f} us per connection per tick; "
               "{2:.0f} of {3:.0f} ticks run, max frame {4:.2f} ms, {5:.0f} frames over 16.7 ms\n",
               ticks > 0 ? s("stepSeconds") * 1e6 / ticks : 0.0,
               s("connectionTicks") > 0 ? s("stepSeconds") * 1e6 / s("connectionTicks") : 0.0, ticks, s("windowTicks"),
               s("maxFrameSeconds") * 1e3, s("framesOverBudget"));
    // Uses the server's peak, so connections that leave later don't lower the success rate.
    fmt::print("  connection success          {0} of {1} asked ({2:.1f}%)\n", r.serverConnectedPeak, o.connections,
               o.connections > 0 ? 100.0 * r.serverConnectedPeak / o.connections : 0.0);
    fmt::print("  server frame (tick) time    p50 {0:.2f} ms, p99 {1:.2f} ms, max {2:.2f} ms\n", cpu("tickP50Ms"),
               cpu("tickP99Ms"), cpu("tickMaxMs"));
    fmt::print("  server time per tick        p50 {0:.2f} ms, p99 {1:.2f} ms, max {2:.2f} ms ({3:.0f} frames ran more than one tick, "
               "each of their ticks taking its share)\n",
               cpu("perTickP50Ms"), cpu("perTickP99Ms"), cpu("perTickMaxMs"), cpu("catchUpFrames"));
    if (o.game.enabled)
        fmt::print("  snapshots built and sent    {0:.2f} ms per tick, {1:.2f} us per connection per tick (wall, main thread)\n",
                   ticks > 0 ? s("sendSeconds") * 1e3 / ticks : 0.0,
                   s("connectionTicks") > 0 ? s("sendSeconds") * 1e6 / s("connectionTicks") : 0.0);
    std::string busy;
    for (const float b : r.coreBusy) busy += fmt::format(" {0:.0f}", b);
    fmt::print("  server CPU                  main thread {0:.1f}% busy, process {1:.2f} cores of {2} kept to "
               "(machine has {3}); per core %:{4}\n",
               cpu("mainThread") * 100, cpu("process"), serverCores, cores, busy);
    // Percentile 1.0 serves as the maximum here and in the lines below.
    fmt::print("  downstream per player       mean {0:.1f} kbit/s, p99 {1:.1f} kbit/s, max {2:.1f} kbit/s over {3} "
               "clients; server's send per connection {4:.1f} kbit/s\n",
               Mean(r.down), Percentile(r.down, 0.99), Percentile(r.down, 1.0), r.down.size(), cpu("downKbps"));
    if (!o.game.enabled)
        fmt::print("  round trip, ping RPC echo   mean {0:.2f} ms, p50 {1:.2f} ms, p99 {2:.2f} ms, max {3:.2f} ms over {4} pings\n",
               Mean(r.echo), Percentile(r.echo, 0.5), Percentile(r.echo, 0.99), Percentile(r.echo, 1.0), r.echo.size());
    fmt::print("  round trip, link estimate   mean {0:.2f} ms, p50 {1:.2f} ms, p99 {2:.2f} ms over {3} samples; "
               "server's view mean {4:.2f} ms\n",
               Mean(r.rtt), Percentile(r.rtt, 0.5), Percentile(r.rtt, 0.99), r.rtt.size(), s("serverRttMs"));
    // The estimates are fractions, hence the factor 100 for a percentage.
    fmt::print("  loss estimate (transport)   clients mean {0:.4f}%, p99 {1:.4f}%, max {2:.4f}%; server's view mean {3:.4f}%\n",
               Mean(r.loss) * 100, Percentile(r.loss, 0.99) * 100, Percentile(r.loss, 1.0) * 100, s("serverLoss") * 100);
    // 1,000 sent and 998 received make 0.2% lost; should more be received than sent, the loss is
    // held at 0. The rate divides by connections and then seconds: 7,200,000 packets from 1,000
    // connections in 120 s are 60 a second each.
    fmt::print("  command packets in window   sent {0:.0f}, received {1:.0f}, lost {2:.4f}% ({3:.1f} per connection per second sent)\n",
               sent, received, sent > 0 ? std::max(0.0, 1.0 - received / sent) * 100 : 0.0,
               s("maxConnected") > 0 ? sent / s("maxConnected") / o.seconds : 0.0);
    const auto t = [&](const std::string& key) {
        const auto it = r.transport.find(key);
        return it == r.transport.end() ? 0.0 : it->second;
    };
    // Turns a total in seconds into milliseconds per server frame.
    const auto perFrame = [&](double seconds) { return s("frames") > 0 ? seconds * 1e3 / s("frames") : 0.0; };
    std::string gaps;
    // Joins the ten counters gap0 to gap9 with slashes, in the order of the limits named in the
    // line below.
    for (int b = 0; b < 10; ++b) gaps += fmt::format("{0}{1:.0f}", b ? "/" : "", t(fmt::format("gap{0}", b)));
    fmt::print("  server socket reads         {0:.0f} by I/O threads, {1:.0f} by the poll, {2:.0f} of {3:.0f} host polls "
               "found the socket unread, {4:.0f} full event buffers, {5:.0f} events; gaps <1/2/4/../256/more ms: {6}, "
               "longest {7:.0f} ms in the run; owner waited {8:.2f} ms per frame for the I/O threads ({9:.2f} at the "
               "poll), which spent {10:.2f} ms per frame and host sending what the frame queued\n",
               t("threadGathers"), t("pollGathers"), t("unreadHostPolls"), t("hostPolls"), t("fullBuffers"), t("events"),
               gaps, t("longestGapMs"), perFrame(t("ownerWaitSeconds")), perFrame(t("pollWaitSeconds")),
               t("hostPolls") > 0 ? t("flushSeconds") * 1e3 / t("hostPolls") : 0.0);
    fmt::print("  receive drops               kernel: server sockets {0:.0f} in the window, client sockets {1:.0f} in "
               "the run; server command queues {2:.0f}\n",
               t("socketDrops"), Sum(r.clients, "socketDrops"), t("queueDrops"));
    if (o.game.enabled) {
        const auto g = [&](const char* key) {
            const auto it = r.gameServer.find(key);
            return it == r.gameServer.end() ? 0.0 : it->second;
        };
        // Strictly more than two ticks: a client whose longest dry spell was exactly 2.0 is not
        // counted.
        const auto over = std::count_if(r.dry.begin(), r.dry.end(), [](float d) { return d > 2.0f; });
        // The placeholders are numbered, so the order of the arguments matters: maxFallen is
        // argument 6 although it is printed before 4 and 5.
        fmt::print("  characters on the server    {0:.0f}..{1:.0f} during the window (bots at least {2:.0f}; up to {3:.0f} "
                   "dead at once, up to {6:.0f} fallen off the map); thin clients lost {4:.0f} characters and asked {5:.0f} "
                   "respawns\n",
                   g("minCharacters"), g("maxCharacters"), g("minBotCharacters"), g("maxDead"), r.deaths, r.respawnRequests,
                   g("maxFallen"));
        fmt::print("  interpolation ran dry       longest per client: p50 {0:.2f}, p99 {1:.2f}, max {2:.2f} ticks over {3} "
                   "clients; {4} clients over 2 ticks\n",
                   Percentile(r.dry, 0.5), Percentile(r.dry, 0.99), Percentile(r.dry, 1.0), r.dry.size(), over);
    }
    // The CPU time (all the process's threads) per frame does not grow when other programs take the cores.
    fmt::print("  client processes            {0:.2f} ms per frame mean, {1:.2f} ms max, {2:.2f}% frames over 16.7 ms; "
               "{3:.2f} ms CPU per frame\n",
               clientFrames > 0 ? Sum(r.clients, "stepSeconds") * 1e3 / clientFrames : 0.0,
               Max(r.clients, "maxFrameSeconds") * 1e3,
               clientFrames > 0 ? Sum(r.clients, "framesOverBudget") * 100 / clientFrames : 0.0,
               clientFrames > 0 ? Sum(r.clients, "cpuSeconds") * 1e3 / clientFrames : 0.0);
}

// Runs the phases in a fixed order: start the server and wait for its port, start the clients,
// wait for connections and characters, warm up, have the server open a window, pass it to the
// clients, then stop everyone and print. Each wait is bounded. A phase the run can't do without
// ends it with 1, while missing connections, characters or client reports only give a message.
int RunCoordinator(const RunOptions& o) {
    // Writing to a child that has already exited would otherwise end the coordinator through the
    // signal, before it could stop the others.
    signal(SIGPIPE, SIG_IGN);
    // hardware_concurrency may return 0 when it can't tell, hence the floor of 1.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // 16 cores give the server 8, and 8 cores give it 4. The upper limit leaves the clients at
    // least one core on any machine with two or more, even if more were asked for.
    const int serverCores = std::clamp(o.serverCores > 0 ? o.serverCores : (cores < 12 ? cores / 2 : 8), 1,
                                       std::max(1, cores - 1));
    const auto coreRange = [](int first, int last) {
        return std::vector<std::string>{"--first-core", fmt::format("{0}", first), "--last-core", fmt::format("{0}", last)};
    };
    RaiseFileLimit();
    // With the defaults, 1000 / 50 + 15 = 35 s.
    const double connectTimeout = o.connectTimeout > 0 ? o.connectTimeout : o.connections / o.connectRate + 15;
    // The game's server loads its map before it listens, and its characters come in after the
    // connections.
    const double startTimeout = o.game.enabled ? 180 : 10;
    const double spawnTimeout = o.game.enabled ? 120 : 0;
    // Adds up the coordinator's own limits so that a child doesn't give up while it is still
    // wanted: the default game run comes to 180 + 35 + 120 + 5 + 480 + 60 = 880 s. A phase made
    // longer below must be made longer here as well.
    const double deadline = startTimeout + connectTimeout + spawnTimeout + o.warmup + o.seconds * 4 + 60;
    // Adds the options that server and clients share, so both ends run the same kind of game. The
    // words are read back by ParseArguments in the child, so each has to stay within the range
    // accepted there.
    const auto common = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--deadline", fmt::format("{0}", deadline)});
        if (o.log) args.push_back("--log");
        if (!o.game.enabled) {
            args.push_back("--transport-only");
            return args;
        }
        // The rate goes back to kbit/s because that is the option's unit, and the content root has
        // already been settled by main.
        args.insert(args.end(), {"--bots", fmt::format("{0}", o.game.bots), "--map", std::string(game::MapName(o.game.map)),
                                 "--target-kbps", fmt::format("{0}", o.game.targetBitsPerSecond / 1000), "--relevancy",
                                 fmt::format("{0}", o.game.relevancyRadius), "--content", o.game.contentRoot.string()});
        // Left out when no rate was chosen, as the parser accepts only 1 to 60.
        if (o.game.snapshotRate > 0) args.insert(args.end(), {"--snapshot-rate", fmt::format("{0}", o.game.snapshotRate)});
        return args;
    };

    // Index 0 is reserved for the server; Take and SendAll depend on that.
    std::vector<ChildProcess> children(1);
    Reports reports;
    // Holds children by reference, so it stops the clients added later too. It returns the exit
    // code, which lets each caller fail in one statement.
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "bench_net_load: %s\n", why.c_str());
        StopChildren(children, std::chrono::milliseconds(1000));
        return 1;
    };
    std::vector<std::string> serverArgs = {"--role", "server", "--connections", fmt::format("{0}", o.connections),
                                           "--seconds", fmt::format("{0}", o.seconds)};
    if (o.systemTimes) serverArgs.push_back("--system-times");
    for (const std::string& a : coreRange(0, serverCores - 1)) serverArgs.push_back(a);
    if (!SpawnSelf("server", common(serverArgs), children[0]))
        return fail("could not start the server process");
    // The wait also ends when the server reports an error, and then PumpUntil returns true; the
    // extra test for the port is what sends that case to fail.
    if (!PumpUntil(children, reports, startTimeout, [&] { return reports.port.has_value() || !reports.serverError.empty(); }) ||
        !reports.port)
        return fail(reports.serverError.empty() ? "the server did not start listening" : reports.serverError);

    // With more processes than connections some would be left with 0 worlds, which --worlds
    // refuses.
    const int processes = std::min(o.processes, o.connections);
    // The pause between attempts within one process: 8 processes at 50 a second give 0.16 s each,
    // and together they reach the asked rate.
    const double connectInterval = processes / o.connectRate;
    // Take indexes these lists by client number, so they get their size before any client can
    // speak.
    reports.clientConnected.assign(static_cast<size_t>(processes), 0);
    reports.clients.resize(static_cast<size_t>(processes));
    reports.clientDone.assign(static_cast<size_t>(processes), false);
    for (int i = 0; i < processes; ++i) {
        // The first processes take the remainder: 10 connections over 4 processes become 3, 3, 2
        // and 2.
        const int worlds = o.connections / processes + (i < o.connections % processes ? 1 : 0);
        // Client i lands at index i + 1, the child number Take turns back into i.
        children.emplace_back();
        std::vector<std::string> clientArgs = {"--role", "client", "--port", fmt::format("{0}", *reports.port), "--worlds",
                                               fmt::format("{0}", worlds), "--connect-interval",
                                               fmt::format("{0}", connectInterval)};
        for (const std::string& a : coreRange(serverCores, cores - 1)) clientArgs.push_back(a);
        if (!SpawnSelf(fmt::format("client {0}", i), common(clientArgs), children.back()))
            return fail("could not start a client process");
    }

    const auto connectStart = Clock::now();
    // Both sides have to report the full number, as one end may count a connection before the
    // other does.
    const bool allConnected = PumpUntil(children, reports, connectTimeout, [&] {
        return reports.serverConnected >= o.connections && reports.ClientsConnected() >= o.connections;
    });
    // Some connections are enough to go on and measure; none at all leaves nothing to measure.
    if (reports.serverConnected == 0) return fail("no connection was established");
    if (!allConnected)
        std::fprintf(stderr, "bench_net_load: only %d of %d connections established within %.0f s; measuring those\n",
                     reports.serverConnected, o.connections, connectTimeout);
    std::fprintf(stderr, "bench_net_load: %d connections in %.1f s\n", reports.serverConnected,
                 std::chrono::duration<double>(Clock::now() - connectStart).count());

    if (o.game.enabled) {
        // Every player in the match before the warm-up. Not every one has a character: in a crowd
        // this dense a good share is always dead or waiting to respawn.
        const auto spawnStart = Clock::now();
        // Counts the connections that really came up: 980 of 1,000 with 250 bots make 1,230
        // players to wait for.
        const int players = std::min(o.connections, reports.serverConnected) + o.game.bots;
        auto nextNote = spawnStart + std::chrono::seconds(10);
        // The condition also prints progress, which works because PumpUntil calls it again after
        // every wait.
        const bool spawned = PumpUntil(children, reports, spawnTimeout, [&] {
            if (reports.censusPlayers >= players) return true;
            // A slow fill shows how it goes rather than only where it ended.
            if (Clock::now() >= nextNote) {
                std::fprintf(stderr, "bench_net_load: %d of %d players in, %d bots and %d thin clients' characters on the map after %.0f s\n",
                             reports.censusPlayers, players, reports.censusBots, reports.censusHumans,
                             std::chrono::duration<double>(Clock::now() - spawnStart).count());
                // Steps from the planned time and not from now, so a late note doesn't push back
                // the ones after it.
                nextNote += std::chrono::seconds(10);
            }
            return false;
        });
        std::fprintf(stderr, "bench_net_load: %d of %d players in, %d bots and %d thin clients' characters on the map after %.1f s%s\n",
                     reports.censusPlayers, players, reports.censusBots, reports.censusHumans,
                     std::chrono::duration<double>(Clock::now() - spawnStart).count(), spawned ? "" : " (measuring anyway)");
    }
    // Let the clients' clocks and round-trip estimates settle before measuring.
    PumpUntil(children, reports, o.warmup, [] { return false; });
    // The server picks the window and answers with its first and last tick; the clients can be
    // told only after that.
    WriteLine(children[0].toChild, "start");
    if (!PumpUntil(children, reports, 5, [&] { return reports.window.has_value(); }))
        return fail("the server did not open a measuring window");
    // Clients get the ticks the server named, so both ends count packets over the same range.
    SendAll(children, 1, fmt::format("window {0} {1}", reports.window->first, reports.window->second));
    // A server that cannot keep its rate runs fewer ticks a second: give it room to finish them.
    if (!PumpUntil(children, reports, o.seconds * 4 + 60, [&] { return reports.serverDone; }))
        return fail("the server did not finish its window");
    // The server may end the window before its planned last tick, so the clients are told the tick
    // it really ended on. ParseResult keeps numbers as doubles, hence the format without decimals.
    // If the server didn't name a tick, a plain stop is sent.
    const auto last = reports.server.find("windowLast");
    SendAll(children, 1, last != reports.server.end() ? fmt::format("stop {0:.0f}", last->second) : std::string("stop"));
    // Clients may close their output once they have reported, so an end of output is no failure
    // here. One that leaves without "done" makes this wait run its full 15 s.
    const bool clientsDone = PumpUntil(children, reports, 15, [&] { return reports.AllClientsDone(); }, true);
    // The server is told last, after the clients have reported or run out of time.
    WriteLine(children[0].toChild, "stop");
    StopChildren(children, std::chrono::milliseconds(2000));
    if (!clientsDone) std::fprintf(stderr, "bench_net_load: some client processes did not report\n");

    PrintSummary(o, reports, serverCores, cores);
    return 0;
}

}  // namespace

// The same program serves as coordinator, server and client. The coordinator starts the other two
// with --role, and they come through the same parsing and defaults.
int main(int argc, char** argv) {
    // Looks through all arguments first, so help is shown even next to an option that would be
    // refused.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    auto args = ParseArguments(argc, argv);
    // 2 stands for a bad command line, 1 for a coordinator run that failed.
    if (!args) return 2;
    // A reference, so the defaults filled in below are also seen through args->run by the role
    // options and the coordinator.
    RunOptions& run = args->run;
    // Parsed values start at 1 s, so 0 can only mean that the option was not given; for warmup 0
    // is a valid choice, which is why its marker is negative.
    if (run.seconds <= 0) run.seconds = run.game.enabled ? 120 : 15;
    if (run.warmup < 0) run.warmup = run.game.enabled ? 5 : 3;
    if (run.game.contentRoot.empty()) run.game.contentRoot = std::filesystem::path(BM_SOURCE_DIR) / "content";
    // Everything the game reads comes from this one tree: the maps' navigation meshes and the
    // animation and input files too, wherever the binary lies or runs from.
    bm::Resources::Default().SetContentRoot(run.game.contentRoot);
    if (args->role == "server") {
        ServerRoleOptions o;
        o.game = args->run.game;
        o.connections = args->run.connections;
        o.windowSeconds = args->run.seconds;
        // The fallback matters for a server started by hand; the coordinator passes a deadline to
        // each child.
        o.deadlineSeconds = args->deadline > 0 ? args->deadline : 120;
        o.log = args->run.log;
        o.systemTimes = args->run.systemTimes;
        o.firstCore = args->firstCore;
        o.lastCore = args->lastCore;
        return RunServerRole(o);
    }
    if (args->role == "client") {
        ClientRoleOptions o;
        o.game = args->run.game;
        o.port = args->port;
        // 0 means that --worlds was not given, and one world is then used.
        o.worlds = args->worlds > 0 ? args->worlds : 1;
        o.deadlineSeconds = args->deadline > 0 ? args->deadline : 120;
        o.connectInterval = args->connectInterval;
        o.log = args->run.log;
        o.firstCore = args->firstCore;
        o.lastCore = args->lastCore;
        // The parser refuses 0, so a 0 here means the option is missing; there is no default port
        // to fall back on.
        if (o.port == 0) {
            std::fprintf(stderr, "bench_net_load: a client needs --port\n");
            return 2;
        }
        return RunClientRole(o);
    }
    // Reached only without a role, since the parser accepts no role other than the two handled
    // above.
    return RunCoordinator(args->run);
}
