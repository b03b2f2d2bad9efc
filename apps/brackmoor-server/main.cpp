// brackmoor-server: the headless dedicated server. Plays the server role, reads "-port", "--open"
// and its settings file ("--settings") and runs the dedicated-server start, then serves until
// SIGINT or SIGTERM; stops with status 1 when its port cannot be bound, 2 on a bad settings file.
#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Tasks.h"
#include "engine/ecs/World.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/services/ServicesClient.h"
#include "engine/services/ServicesConfig.h"
#include "game/match/GameManagementSystem.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameHostingServices.h"
#include "game/startup/GameProgram.h"
#include "game/startup/GameServerManager.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/startup/ServerSettingsFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }

void PrintUsage() {
    std::printf(
        "usage: brackmoor-server [-port N] [--open] [--settings FILE] [--help]\n"
        "  -port N   the UDP port players connect to (default %u); the server stops with status 1\n"
        "            when the port cannot be bound\n"
        "  --open    local play: stay out of the services' fleet and admit players without connect\n"
        "            tokens (also %s=1)\n"
        "  --settings FILE  a JSON object of server settings; the server stops with status 2 when\n"
        "            the file cannot be read or holds an unknown setting or a bad value:\n"
        "              targetBitsPerSecond  each player's snapshot downstream, transport overhead\n"
        "                                   included (default %u; 0: one datagram per snapshot)\n"
        "              snapshotRate         snapshots a second, a divisor of the 60 Hz tick\n"
        "                                   (default %d)\n"
        "              interestRadius       metres beyond which other players are not sent to a\n"
        "                                   player (default %d; 0: no limit)\n"
        "  --help    print this and exit\n"
        "With a server credential (%s or the %s setting) the server joins the\n"
        "fleet and admits only players the matchmaker sends, retrying its registration until it is in.\n",
        static_cast<unsigned>(game::NetCodeBootstrap::kDefaultServerPort), game::GameHostingServices::kOpenEnv,
        game::ServerSettingsFile{}.targetBitsPerSecond, game::ServerSettingsFile{}.snapshotRate,
        game::ServerSettingsFile{}.interestRadius,
        bm::ServicesConfig::kServerCredentialEnv, bm::ServicesConfig::kServerCredentialSetting);
}

bool AskedForHelp(const std::vector<std::string>& arguments) {
    const auto from = arguments.begin() + (arguments.empty() ? 0 : 1);
    return std::find(from, arguments.end(), "--help") != arguments.end() || std::find(from, arguments.end(), "-h") != arguments.end();
}

// The host request's server world could not bind its port: nobody could ever join.
bool ListenFailed() {
    bm::World* local = bm::World::DefaultWorld();
    if (local == nullptr || !local->IsCreated()) return false;
    const auto* management = local->GetExistingSystem<game::GameManagementSystem>();
    return management != nullptr && management->HostListenFailed;
}

// Takes the server out of the fleet before the process goes, so no player is matched to it; the
// wait is bounded because the fleet drops silent servers on its own anyway.
void LeaveTheFleet(game::GameProgram& program) {
    auto* manager = program.Scenes().FindBehaviour<game::GameServerManager>(true);
    if (manager == nullptr || !manager->gameHostingServices) return;
    manager->gameHostingServices->Dispose();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (manager->gameHostingServices->IsLeaving() && std::chrono::steady_clock::now() < deadline) {
        if (bm::Tasks::Default().Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
// Reads the settings file when one is named; a bad one stops the start, as running with
// settings other than the operator's would be worse than not running.
bool LoadSettings(const std::vector<std::string>& arguments) {
    const std::string& path = game::CommandLineConfig::ServerSettingsPath;
    if (path.empty()) {
        if (std::find(arguments.begin(), arguments.end(), game::ServerSettingsFile::kArg) == arguments.end()) return true;
        bm::Log::Error("[Server] Stopping: '{0}' needs the path of a settings file", game::ServerSettingsFile::kArg);
        return false;
    }
    std::string error;
    const auto settings = game::ServerSettingsFile::Load(path, error);
    if (!settings) {
        bm::Log::Error("[Server] Stopping: {0}", error);
        return false;
    }
    game::CommandLineConfig::ServerSettings = *settings;
    bm::Log::Info("[Server] Settings from '{0}': {1} bits a second per player, {2} snapshots a second, interest radius {3} m",
                  path, settings->targetBitsPerSecond, settings->snapshotRate, settings->interestRadius);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    bm::CommandLine::Set(argc, argv);
    if (AskedForHelp(bm::CommandLine::Get())) {
        PrintUsage();
        return 0;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    game::CommandLineConfig::RunsHeadless = true;
    game::CommandLineConfig::ParseServerEndpoint(bm::CommandLine::Get());
    if (!LoadSettings(bm::CommandLine::Get())) return 2;

    // The dedicated server runs the shared systems only: no presentation.
    game::GameProgram program(bm::Resources::FindContentRoot());
    program.Bootstrap().RequestedPlayType = bm::ClientServerBootstrap::PlayType::Server;
    program.Start();
    program.Loop().SetTargetFrameRate(60);
    // The first frame opens the game scene, whose day-night behaviour the start drives.
    program.Loop().RunFrame();
    program.Bootstrap().TryStartHosting({&program.Scenes(), &bm::ServicesClient::Default(), &bm::Resources::Default()});
    bool listenFailed = false;
    program.Loop().Run([&] {
        listenFailed = ListenFailed();
        return stopSignal == 0 && !listenFailed;
    });
    if (listenFailed) {
        bm::Log::Error("[Server] Stopping: cannot listen on port {0} (in use by another program, or not allowed)",
                       game::CommandLineConfig::ServerEndpoint.Port());
        LeaveTheFleet(program);
        return 1;
    }
    bm::Log::Info("[Server] Stopping (signal {0})", static_cast<int>(stopSignal));
    LeaveTheFleet(program);
    return 0;
}
