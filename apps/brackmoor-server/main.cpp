// brackmoor-server: the headless dedicated server. Plays the server role, reads "-port" and runs
// the dedicated-server start, then serves until SIGINT or SIGTERM.
#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Tasks.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/services/ServicesClient.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameProgram.h"
#include "game/startup/GameServerManager.h"
#include "game/startup/NetCodeBootstrap.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }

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
}  // namespace

int main(int argc, char** argv) {
    bm::CommandLine::Set(argc, argv);
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    game::CommandLineConfig::RunsHeadless = true;
    game::CommandLineConfig::ParseServerEndpoint(bm::CommandLine::Get());

    // The dedicated server runs the shared systems only: no presentation.
    game::GameProgram program(bm::Resources::FindContentRoot());
    program.Bootstrap().RequestedPlayType = bm::ClientServerBootstrap::PlayType::Server;
    program.Start();
    program.Loop().SetTargetFrameRate(60);
    // The first frame opens the game scene, whose day-night behaviour the start drives.
    program.Loop().RunFrame();
    program.Bootstrap().TryStartHosting({&program.Scenes(), &bm::ServicesClient::Default(), &bm::Resources::Default()});
    program.Loop().Run([] { return stopSignal == 0; });
    bm::Log::Info("[Server] Stopping (signal {0})", static_cast<int>(stopSignal));
    LeaveTheFleet(program);
    return 0;
}
