// The server and client roles of the load run. The server picks a window of ticks once told to
// start; both ends count the command packets whose newest tick falls in it, so the delivery
// figure does not depend on when each process heard "start" or "stop".
#include "bench/net/LoadRunRoles.h"

#include "bench/net/LoadRunGameServer.h"
#include "bench/net/LoadRunGameplay.h"
#include "bench/net/LoadRunSynthetic.h"
#include "bench/net/LoadRunProcess.h"
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"
#include "engine/content/EntityScenes.h"
#include "engine/core/Log.h"
#include "engine/ecs/Jobs.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/NetworkStreamDriver.h"
#include "engine/net/NetworkTime.h"
#include "game/startup/GameDriverConstructor.h"
#include "game/startup/GameProgram.h"
#include "game/startup/NetCodeBootstrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace bm::loadrun {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double TickRate = 60.0;
constexpr double FrameSeconds = 1.0 / TickRate;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Paces a loop at a fixed rate; a loop that falls far behind starts afresh instead of bursting.
class FramePacer {
public:
    FramePacer() : last_(Clock::now()), next_(last_) {}

    // Sleeps until the next frame is due; the seconds since the previous frame.
    float Wait() {
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FrameSeconds));
        next_ += period;
        const auto now = Clock::now();
        if (now > next_ + 5 * period) next_ = now;
        std::this_thread::sleep_until(next_);
        const auto woke = Clock::now();
        const float dt = static_cast<float>(Seconds(woke - last_));
        last_ = woke;
        return dt;
    }

private:
    Clock::time_point last_;
    Clock::time_point next_;
};

// Every world gets the same transport settings except the server's capacities.
class LoadDriverConstructor : public INetworkDriverConstructor {
public:
    LoadDriverConstructor(int connections, bool game) {
        // A few spare peer slots so a reconnecting client is not refused while its old slot
        // times out; room in one update for every connection's packets of a couple of frames.
        server_ = DefaultServerNetworkSettings(connections + 16);
        if (game) game::GameDriverConstructor::FixServerQueueSettings(server_, game::GameDriverConstructor::kServerQueueCapacity);
        server_.receiveQueueCapacity = std::max(server_.receiveQueueCapacity, 8 * connections);
        // Every client process connects from 127.0.0.1, which a public server's per-address
        // limits would take for a flood.
        server_.maxPeersPerAddress = connections + 16;
        server_.maxHalfOpenPerAddress = connections + 16;
        server_.maxConnectAttemptsPerAddressPerSecond = connections + 16;
        server_.maxHalfOpenDivisor = 1;
        // BM_IO_READ_MS, BM_HOSTS and BM_IO_NICE: the I/O threads' read interval, the transport
        // hosts and the I/O threads' nice value (default: the server's own), for trying the
        // transport's settings under load.
        if (const char* read = std::getenv("BM_IO_READ_MS"); read != nullptr && std::atoi(read) >= 0)
            server_.ioReadIntervalMs = std::atoi(read);
        if (const char* hosts = std::getenv("BM_HOSTS"); hosts != nullptr && std::atoi(hosts) > 0)
            server_.transportHosts = std::atoi(hosts);
        if (const char* nice = std::getenv("BM_IO_NICE"); nice != nullptr) server_.ioThreadNice = std::atoi(nice);
    }
    void CreateClientDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(DefaultClientNetworkSettings()); }
    void CreateServerDriver(World&, NetworkDriverStore& store) override { store.RegisterDriver(server_); }

private:
    NetworkSettings server_;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

Entity ConnectionOf(World& world) {
    const auto all = world.Query<const NetworkStreamConnection>().ToEntityArray();
    return all.empty() ? Entity::Null : all[0];
}

void StartWorlds(ClientServerBootstrap& bootstrap, int connections, bool log) {
    if (!log) Log::SetEnabled(false);
    RaiseFileLimit();
    bootstrap.SetSystemRegistry(&LoadRunRegistry());
    bootstrap.SetDriverConstructor(std::make_unique<LoadDriverConstructor>(connections, false));
}

// What the server adds up over the frames whose ticks lie in the window.
struct ServerFrameStats {
    uint64_t frames = 0;
    uint64_t ticks = 0;
    uint64_t connectionTicks = 0;  // connections served, summed over ticks
    double stepSeconds = 0;
    double maxFrameSeconds = 0;
    uint64_t framesOverBudget = 0;
    int minConnected = -1;
    int maxConnected = 0;
    std::vector<float> frameMs;
    // Each tick's share of its frame: a frame that ran n ticks (catching up on one that ran
    // late) gives each of them a nth of its time.
    std::vector<float> tickMs;
    uint64_t catchUpFrames = 0;
    // At the first frame of the window: the clocks, the cores' counters and the bytes sent so far.
    bool started = false;
    Clock::time_point startedAt;
    double threadCpuAtStart = 0;
    double processCpuAtStart = 0;
    CoreTimes coresAtStart;
    uint64_t sentAtStart = 0;
    NetworkIoCounters ioAtStart;
    uint64_t socketDropsAtStart = 0;
    uint64_t queueDropsAtStart = 0;
    // The game's characters over the window, sampled a few times a second.
    int censusSamples = 0;
    int minCharacters = -1;
    int maxCharacters = 0;
    int minBots = -1;
    int maxDead = 0;
    int maxFallen = 0;

    void AddCensus(const GameLoadServer::Census& census) {
        const int characters = census.botCharacters + census.humanCharacters;
        ++censusSamples;
        minCharacters = minCharacters < 0 ? characters : std::min(minCharacters, characters);
        maxCharacters = std::max(maxCharacters, characters);
        minBots = minBots < 0 ? census.botCharacters : std::min(minBots, census.botCharacters);
        maxDead = std::max(maxDead, census.dead);
        maxFallen = std::max(maxFallen, census.fallen);
    }

    void Add(double seconds, int32_t frameTicks, int connected) {
        ++frames;
        frameMs.push_back(static_cast<float>(seconds * 1e3));
        const int32_t run = std::max(1, frameTicks);
        tickMs.insert(tickMs.end(), static_cast<size_t>(run), static_cast<float>(seconds * 1e3 / run));
        catchUpFrames += static_cast<uint64_t>(frameTicks > 1);
        ticks += static_cast<uint64_t>(std::max(0, frameTicks));
        connectionTicks += static_cast<uint64_t>(std::max(0, frameTicks)) * static_cast<uint64_t>(connected);
        stepSeconds += seconds;
        maxFrameSeconds = std::max(maxFrameSeconds, seconds);
        if (seconds > FrameSeconds) ++framesOverBudget;
        minConnected = minConnected < 0 ? connected : std::min(minConnected, connected);
        maxConnected = std::max(maxConnected, connected);
    }
};

float Percentile(std::vector<float> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Whether the frames past the budget come alone or in runs (a late frame making the next late).
void PrintSlowFrameRuns(const std::vector<float>& frameMs) {
    const float budgetMs = static_cast<float>(FrameSeconds * 1e3);
    uint64_t slow = 0, runs = 0, afterSlow = 0, slowAfterSlow = 0;
    size_t run = 0, longest = 0;
    for (size_t i = 0; i < frameMs.size(); ++i) {
        const bool late = frameMs[i] > budgetMs;
        if (i > 0 && frameMs[i - 1] > budgetMs) {
            ++afterSlow;
            if (late) ++slowAfterSlow;
        }
        if (late) {
            ++slow;
            if (run++ == 0) ++runs;
            longest = std::max(longest, run);
        } else {
            run = 0;
        }
    }
    std::fprintf(stderr,
                 "bench_net_load: %llu of %zu frames past the budget, in %llu runs (longest %zu); %.1f%% of the frames after "
                 "one past it were past it too\n",
                 static_cast<unsigned long long>(slow), frameMs.size(), static_cast<unsigned long long>(runs), longest,
                 afterSlow > 0 ? 100.0 * static_cast<double>(slowAfterSlow) / static_cast<double>(afterSlow) : 0.0);
}

NetworkDriver& DriverOf(World& world) { return world.GetSingleton<NetworkStreamDriver>().Stream->Driver(); }

// Command packets the server's connections let go unread because newer ones filled their queues.
uint64_t CommandQueueDrops(World& world) {
    uint64_t dropped = 0;
    for (const auto& c : world.GetSingleton<NetworkStreamDriver>().Stream->Connections()) dropped += c->commandPackets.Dropped();
    return dropped;
}

// Where the server's time went over the window: its main thread, the whole process and each core
// it was kept to (other programs on those cores count too), and what it sent per connection.
std::string ServerCpuResult(const ServerFrameStats& f, World& world, int firstCore, int lastCore) {
    const double wall = std::max(1e-9, Seconds(Clock::now() - f.startedAt));
    const CoreTimes now = ReadCoreTimes();
    std::string cores = "cores";
    if (firstCore >= 0) {
        for (int c = firstCore; c <= lastCore; ++c) {
            const auto i = static_cast<size_t>(c);
            if (i >= now.total.size() || i >= f.coresAtStart.total.size()) break;
            const double total = static_cast<double>(now.total[i] - f.coresAtStart.total[i]);
            const double busy = static_cast<double>(now.busy[i] - f.coresAtStart.busy[i]);
            cores += fmt::format(" {0:.1f}", total > 0 ? busy * 100 / total : 0.0);
        }
    }
    const double sentBits = static_cast<double>(DriverOf(world).TotalSentBytes() - f.sentAtStart) * 8;
    return fmt::format("cpu mainThread={0:.4f} process={1:.4f} downKbps={2:.3f} tickP50Ms={3:.3f} tickP99Ms={4:.3f} "
                       "tickMaxMs={5:.3f} perTickP50Ms={7:.3f} perTickP99Ms={8:.3f} perTickMaxMs={9:.3f} catchUpFrames={10}\n{6}",
                       (ThreadCpuSeconds() - f.threadCpuAtStart) / wall, (ProcessCpuSeconds() - f.processCpuAtStart) / wall,
                       f.maxConnected > 0 ? sentBits / wall / f.maxConnected / 1000 : 0.0, Percentile(f.frameMs, 0.5),
                       Percentile(f.frameMs, 0.99), Percentile(f.frameMs, 1.0), cores, Percentile(f.tickMs, 0.5),
                       Percentile(f.tickMs, 0.99), Percentile(f.tickMs, 1.0), f.catchUpFrames);
}

// How the server's sockets were read over the window: by whom, how often, and the gaps between.
std::string TransportResult(const ServerFrameStats& f, World& world) {
    NetworkDriver& driver = DriverOf(world);
    const NetworkIoCounters now = driver.IoCounters();
    const NetworkIoCounters& was = f.ioAtStart;
    std::string line = fmt::format(
        "transport hostPolls={0} unreadHostPolls={1} threadGathers={2} pollGathers={3} fullBuffers={4} events={5} "
        "longestGapMs={6} ownerWaitSeconds={7:.6f} socketDrops={8} queueDrops={9} pollWaitSeconds={10:.6f} "
        "flushSeconds={11:.6f}",
        now.hostPolls - was.hostPolls, now.unreadHostPolls - was.unreadHostPolls, now.threadGathers - was.threadGathers,
        now.pollGathers - was.pollGathers, now.fullBuffers - was.fullBuffers, now.events - was.events,
        now.longestReadGapMs, now.ownerWaitSeconds - was.ownerWaitSeconds, driver.SocketDrops() - f.socketDropsAtStart,
        CommandQueueDrops(world) - f.queueDropsAtStart, now.pollWaitSeconds - was.pollWaitSeconds,
        now.flushSeconds - was.flushSeconds);
    for (size_t b = 0; b < now.readGaps.size(); ++b) line += fmt::format(" gap{0}={1}", b, now.readGaps[b] - was.readGaps[b]);
    return line;
}

std::string GameResult(const ServerFrameStats& f) {
    return fmt::format("game minCharacters={0} maxCharacters={1} minBotCharacters={2} maxDead={3} samples={4} maxFallen={5}",
                       std::max(0, f.minCharacters), f.maxCharacters, std::max(0, f.minBots), f.maxDead, f.censusSamples,
                       f.maxFallen);
}

std::string ServerResult(const ServerFrameStats& f, const ServerReceiveStats& r, int windowTicks, World& world) {
    double rtt = 0;
    double loss = 0;
    int links = 0;
    for (const Entity e : world.Query<const NetworkStreamConnection, const NetworkSnapshotAck>().ToEntityArray()) {
        const auto& ack = world.GetComponent<NetworkSnapshotAck>(e);
        rtt += ack.EstimatedRTT;
        loss += ack.PacketLoss;
        ++links;
    }
    return fmt::format(
        "result frames={0} ticks={1} windowTicks={2} connectionTicks={3} stepSeconds={4:.6f} maxFrameSeconds={5:.6f} "
        "framesOverBudget={6} minConnected={7} maxConnected={8} receiveSeconds={9:.6f} commandSeconds={10:.6f} "
        "commandPackets={11} windowPackets={12} serverRttMs={13:.3f} serverLoss={14:.6f} sendSeconds={15:.6f} "
        "windowLast={16}",
        f.frames, f.ticks, windowTicks, f.connectionTicks, f.stepSeconds, f.maxFrameSeconds, f.framesOverBudget,
        std::max(0, f.minConnected), f.maxConnected, r.receiveSeconds, r.commandSeconds, r.commandPackets,
        r.WindowPackets(), links ? rtt / links : 0.0, links ? loss / links : 0.0, r.sendSeconds,
        r.window.last.TickIndexForValidTick());
}

}  // namespace

int RunServerRole(const ServerRoleOptions& options) {
    ParentLink link;
    if (options.firstCore >= 0 && !PinToCores(options.firstCore, options.lastCore))
        std::fprintf(stderr, "bench_net_load: the server could not keep to cores %d..%d\n", options.firstCore, options.lastCore);
    // BM_WORKERS: the server's job threads, the main thread included (default: one per core kept to).
    if (const char* workers = std::getenv("BM_WORKERS"); workers != nullptr && std::atoi(workers) > 0)
        Jobs::SetWorkerCount(std::atoi(workers));
    const auto started = Clock::now();
    // One of the two compositions; the loop below only steps it.
    std::unique_ptr<GameLoadServer> game;
    std::unique_ptr<ClientServerBootstrap> synthetic;
    World* serverWorld = nullptr;
    std::string error;
    if (options.game.enabled) {
        if (!options.log) Log::SetEnabled(false);
        RaiseFileLimit();
        GameServerOptions g;
        g.map = options.game.map;
        g.bots = options.game.bots;
        g.maxPlayers = options.connections + options.game.bots + 50;
        g.targetBitsPerSecond = options.game.targetBitsPerSecond;
        g.relevancyRadius = options.game.relevancyRadius;
        g.snapshotRate = options.game.snapshotRate;
        // The run measures a full map: nobody waits in the match's queue to get on it.
        g.spawnWithoutQueueDelay = true;
        game = std::make_unique<GameLoadServer>(options.game.contentRoot, g,
                                                std::make_unique<LoadDriverConstructor>(options.connections, true));
        serverWorld = game->Start(error);
    } else {
        synthetic = std::make_unique<ClientServerBootstrap>();
        StartWorlds(*synthetic, options.connections, options.log);
        serverWorld = &synthetic->CreateServerWorld("ServerWorld");
        serverWorld->Step(static_cast<float>(FrameSeconds));
        if (!serverWorld->GetSingleton<NetworkStreamDriver>().Listen(Endpoint::LoopbackIpv4(0))) {
            error = "the server could not listen on 127.0.0.1";
            serverWorld = nullptr;
        }
    }
    if (serverWorld == nullptr) {
        link.Send("error " + error);
        return 1;
    }
    World& world = *serverWorld;
    const auto frame = [&](float dt) {
        if (game) {
            game->Frame(dt);
        } else {
            world.Step(dt);
        }
    };
    link.Send(fmt::format("listening {0}", world.GetSingleton<NetworkStreamDriver>().GetLocalEndPoint().Port()));

    ServerReceiveStats receive;
    world.AddComponent(world.CreateEntity(), ReceiveProbe{&receive});
    const EntityQuery connected = world.Query<const NetworkStreamConnection, const NetworkId>();
    const int windowTicks = std::max(1, static_cast<int>(options.windowSeconds * TickRate));

    ServerFrameStats frames;
    SlowFrameTimes slowFrames;
    FramePacer pacer;
    int reportedConnected = -1;
    auto lastReport = Clock::now();
    bool reported = false;
    std::vector<std::string> lines;
    while (Seconds(Clock::now() - started) < options.deadlineSeconds) {
        lines.clear();
        if (!link.Poll(lines)) break;  // the coordinator has gone
        bool stop = false;
        for (const std::string& line : lines) {
            if (line == "stop") stop = true;
            if (line == "start" && !receive.window.IsSet()) {
                // A second ahead, so every client hears of the window before its first tick.
                const NetworkTick now = world.GetSingleton<NetworkTime>().ServerTick;
                receive.window.first = (now.IsValid() ? now : NetworkTick(1)) + static_cast<uint32_t>(TickRate);
                receive.window.last = receive.window.first + static_cast<uint32_t>(windowTicks - 1);
                link.Send(fmt::format("window {0} {1}", receive.window.first.TickIndexForValidTick(),
                                      receive.window.last.TickIndexForValidTick()));
            }
        }
        if (stop) break;

        const float dt = pacer.Wait();
        const NetworkTick before = world.GetSingleton<NetworkTime>().ServerTick;
        receive.recording = before.IsValid() && receive.window.Contains(before + 1);
        const bool timing = options.systemTimes && frames.started && receive.recording;
        if (timing) slowFrames.BeforeFrame(world);
        const auto stepStart = Clock::now();
        frame(dt);
        const double stepSeconds = Seconds(Clock::now() - stepStart);
        if (timing) slowFrames.AfterFrame(world, stepSeconds, FrameSeconds);
        const NetworkTick after = world.GetSingleton<NetworkTime>().ServerTick;
        const int count = connected.CalculateEntityCount();
        if (receive.recording && !frames.started) {
            if (options.systemTimes) {
                for (const auto& system : world.Systems()) system->ResetTiming();
                world.SetSystemTiming(true);
            }
            frames.started = true;
            frames.startedAt = stepStart;
            frames.threadCpuAtStart = ThreadCpuSeconds();
            frames.processCpuAtStart = ProcessCpuSeconds();
            frames.coresAtStart = ReadCoreTimes();
            frames.sentAtStart = DriverOf(world).TotalSentBytes();
            frames.ioAtStart = DriverOf(world).IoCounters();
            frames.socketDropsAtStart = DriverOf(world).SocketDrops();
            frames.queueDropsAtStart = CommandQueueDrops(world);
        }
        if (receive.recording) frames.Add(stepSeconds, before.IsValid() ? after.TicksSince(before) : 0, count);

        if (Seconds(Clock::now() - lastReport) > 0.25) {
            if (count != reportedConnected) link.Send(fmt::format("connected {0}", count));
            reportedConnected = count;
            lastReport = Clock::now();
            if (game) {
                const GameLoadServer::Census census = game->Count();
                link.Send(fmt::format("census {0} {1} {2} {3} {4}", census.botCharacters, census.humanCharacters, census.dead,
                                      census.botPlayers, census.humanPlayers));
                if (receive.recording) frames.AddCensus(census);
            }
        }
        // A server far behind its rate would take too long over the window's ticks: the window
        // ends at the tick it has reached once twice the window's time (and ten seconds) passed.
        if (!reported && frames.started && receive.window.last.IsNewerThan(after) &&
            Seconds(Clock::now() - frames.startedAt) > 2 * options.windowSeconds + 10) {
            receive.window.last = after;
        }
        // Half a second past the window, every command for its ticks has long arrived.
        if (!reported && receive.window.IsSet() && after.IsNewerThan(receive.window.last + 30)) {
            if (options.systemTimes) {
                world.SetSystemTiming(false);
                PrintSystemTimes(world, frames.ticks, &slowFrames);
                PrintSlowFrameRuns(frames.frameMs);
            }
            link.Send(ServerResult(frames, receive, windowTicks, world));
            link.Send(ServerCpuResult(frames, world, options.firstCore, options.lastCore));
            link.Send(TransportResult(frames, world));
            if (game) link.Send(GameResult(frames));
            link.Send("done");
            reported = true;
        }
    }
    game.reset();
    if (synthetic) synthetic->DisposeAllWorlds();
    return 0;
}

namespace {

// One thin-client world and the command packets its transport was handed.
struct ClientSlot {
    World* world = nullptr;
    uint64_t sent = 0;
    // Command packets by the window's tick they were newest for.
    std::vector<uint32_t> windowSent;
    // Bytes received when sampling began, and when.
    bool sampling = false;
    uint64_t receivedAtStart = 0;
    Clock::time_point sampledFrom;
    // The longest the interpolation of remote ghosts ran dry while sampling, in ticks; negative
    // while no snapshot has come.
    double longestDry = -1;
};

// The game's content for the thin-client worlds of one process: the resources scene and the map
// each world loads come through it.
struct GameClientContent {
    explicit GameClientContent(const std::filesystem::path& root) : library(root) {
        game::RegisterGameBakers(bakers);
        EntityScenes::SetDefaultContent(&library, &bakers);
    }
    ~GameClientContent() { EntityScenes::SetDefaultContent(nullptr, nullptr); }
    GameClientContent(const GameClientContent&) = delete;
    GameClientContent& operator=(const GameClientContent&) = delete;

    ContentLibrary library;
    BakerRegistry bakers;
};

std::string JoinSamples(const char* tag, const std::vector<float>& values) {
    std::string line = tag;
    for (float v : values) line += fmt::format(" {0:.3f}", v);
    return line;
}

}  // namespace

int RunClientRole(const ClientRoleOptions& options) {
    ParentLink link;
    if (options.firstCore >= 0) PinToCores(options.firstCore, options.lastCore);
    // Thin clients have next to nothing to share out, and eight processes' idle workers spinning
    // for work would take the cores their main threads need.
    Jobs::SetWorkerCount(1);
    std::unique_ptr<GameClientContent> content;
    std::unique_ptr<ClientServerBootstrap> bootstrapOwner;
    if (options.game.enabled) {
        if (!options.log) Log::SetEnabled(false);
        RaiseFileLimit();
        content = std::make_unique<GameClientContent>(options.game.contentRoot);
        bootstrapOwner = std::make_unique<game::NetCodeBootstrap>();
        bootstrapOwner->SetSystemRegistry(&GameLoadRunRegistry());
        bootstrapOwner->SetDriverConstructor(std::make_unique<game::GameDriverConstructor>());
    } else {
        bootstrapOwner = std::make_unique<ClientServerBootstrap>();
        StartWorlds(*bootstrapOwner, 0, options.log);
    }
    ClientServerBootstrap& bootstrap = *bootstrapOwner;
    bootstrap.AutoConnectPort = options.port;
    bootstrap.DefaultConnectAddress = Endpoint::LoopbackIpv4();
    const auto started = Clock::now();

    TickWindow window;
    ClientProbeStats probe;
    std::vector<std::unique_ptr<ClientSlot>> slots;
    auto lastWorldAt = Clock::now() - std::chrono::hours(1);
    std::vector<float> rttSamples;
    std::vector<float> lossSamples;
    uint64_t frames = 0;
    uint64_t framesOverBudget = 0;
    double stepSeconds = 0;
    double maxFrameSeconds = 0;
    // The process's CPU time when sampling began; negative before.
    double cpuAtSampling = -1;
    bool sampling = false;
    bool stop = false;

    FramePacer pacer;
    int reportedConnected = -1;
    auto lastReport = Clock::now();
    std::vector<std::string> lines;
    while (!stop && Seconds(Clock::now() - started) < options.deadlineSeconds) {
        lines.clear();
        if (!link.Poll(lines)) break;
        for (const std::string& line : lines) {
            const auto words = Words(line);
            if (words.size() == 3 && words[0] == "window") {
                window.first = NetworkTick(static_cast<uint32_t>(std::stoul(words[1])));
                window.last = NetworkTick(static_cast<uint32_t>(std::stoul(words[2])));
                sampling = true;
                probe.sampling = true;
                probe.deaths = 0;
                probe.respawnRequests = 0;
            }
            // The server may end the window early, at the tick it reached.
            if (words.size() == 2 && words[0] == "stop") window.last = NetworkTick(static_cast<uint32_t>(std::stoul(words[1])));
            if (!words.empty() && words[0] == "stop") stop = true;
        }
        if (stop) break;

        // New worlds one at a time, so the server sees connection attempts at a steady rate.
        if (static_cast<int>(slots.size()) < options.worlds && Seconds(Clock::now() - lastWorldAt) >= options.connectInterval) {
            lastWorldAt = Clock::now();
            auto slot = std::make_unique<ClientSlot>();
            slot->world = options.game.enabled ? &CreateGameThinClient(bootstrap, options.game.map, slots.size())
                                               : &bootstrap.CreateThinClientWorld();
            NetworkStream* stream = slot->world->GetSingleton<NetworkStreamDriver>().Stream;
            ClientSlot* counters = slot.get();
            stream->Driver().SetDropHook([counters, &window](NetworkLinkId, std::span<const uint8_t> data) {
                if (const auto tick = NewestCommandTick(data)) {
                    ++counters->sent;
                    if (window.Contains(*tick)) {
                        const auto at = static_cast<size_t>(tick->TicksSince(window.first));
                        if (counters->windowSent.size() <= at) counters->windowSent.resize(at + 1, 0);
                        ++counters->windowSent[at];
                    }
                }
                return false;
            });
            slot->world->AddComponent(slot->world->CreateEntity(), ClientProbe{&probe});
            slots.push_back(std::move(slot));
        }

        const float dt = pacer.Wait();
        const auto stepStart = Clock::now();
        for (auto& slot : slots) slot->world->Step(dt);
        const double seconds = Seconds(Clock::now() - stepStart);
        if (sampling) {
            if (cpuAtSampling < 0) cpuAtSampling = ProcessCpuSeconds();
            for (auto& slot : slots) {
                if (slot->sampling) continue;
                slot->sampling = true;
                slot->receivedAtStart = DriverOf(*slot->world).TotalReceivedBytes();
                slot->sampledFrom = Clock::now();
            }
            ++frames;
            stepSeconds += seconds;
            maxFrameSeconds = std::max(maxFrameSeconds, seconds);
            if (seconds > FrameSeconds) ++framesOverBudget;
            for (auto& slot : slots) {
                if (const auto dry = InterpolationDryTicks(*slot->world)) slot->longestDry = std::max({slot->longestDry, *dry, 0.0});
            }
        }

        const bool reportDue = Seconds(Clock::now() - lastReport) > 0.25;
        const bool sampleDue = sampling && frames % 60 == 0;
        if (!reportDue && !sampleDue) continue;
        int count = 0;
        for (auto& slot : slots) {
            World& w = *slot->world;
            const Entity e = ConnectionOf(w);
            if (e.IsNull() || !w.HasComponent<NetworkId>(e)) continue;
            ++count;
            if (sampleDue && w.HasComponent<NetworkSnapshotAck>(e)) {
                const auto& ack = w.GetComponent<NetworkSnapshotAck>(e);
                rttSamples.push_back(ack.EstimatedRTT);
                lossSamples.push_back(ack.PacketLoss);
            }
        }
        if (reportDue && count != reportedConnected) {
            link.Send(fmt::format("connected {0}", count));
            reportedConnected = count;
            lastReport = Clock::now();
        }
    }

    if (stop) {
        uint64_t sent = 0;
        uint64_t windowSent = 0;
        uint64_t socketDrops = 0;
        int connected = 0;
        for (auto& slot : slots) {
            sent += slot->sent;
            socketDrops += DriverOf(*slot->world).SocketDrops();
            const auto ticks = window.IsSet() ? static_cast<size_t>(window.last.TicksSince(window.first)) + 1 : 0;
            for (size_t t = 0; t < slot->windowSent.size() && t < ticks; ++t) windowSent += slot->windowSent[t];
            const Entity e = ConnectionOf(*slot->world);
            if (!e.IsNull() && slot->world->HasComponent<NetworkId>(e)) ++connected;
        }
        link.Send(fmt::format("result worlds={0} connected={1} sent={2} windowSent={3} frames={4} stepSeconds={5:.6f} "
                              "maxFrameSeconds={6:.6f} framesOverBudget={7} cpuSeconds={8:.6f} socketDrops={9}",
                              slots.size(), connected, sent, windowSent, frames, stepSeconds, maxFrameSeconds,
                              framesOverBudget, cpuAtSampling < 0 ? 0.0 : ProcessCpuSeconds() - cpuAtSampling, socketDrops));
        link.Send(JoinSamples("rtt", rttSamples));
        link.Send(JoinSamples("loss", lossSamples));
        link.Send(JoinSamples("echo", probe.echoRttMs));
        // Downstream of each connected world over the time it was sampled, in kbit/s.
        std::vector<float> down;
        for (auto& slot : slots) {
            const Entity e = ConnectionOf(*slot->world);
            const double seconds = Seconds(Clock::now() - slot->sampledFrom);
            if (!slot->sampling || seconds < 1 || e.IsNull() || !slot->world->HasComponent<NetworkId>(e)) continue;
            const double bits = static_cast<double>(DriverOf(*slot->world).TotalReceivedBytes() - slot->receivedAtStart) * 8;
            down.push_back(static_cast<float>(bits / seconds / 1000));
        }
        link.Send(JoinSamples("down", down));
        std::vector<float> dry;
        for (auto& slot : slots)
            if (slot->longestDry >= 0) dry.push_back(static_cast<float>(slot->longestDry));
        link.Send(JoinSamples("dry", dry));
        link.Send(fmt::format("play deaths={0} respawnRequests={1}", probe.deaths, probe.respawnRequests));
        link.Send("done");
    }
    bootstrap.DisposeAllWorlds();
    return 0;
}

}  // namespace bm::loadrun
