// brackmoor-server: the headless dedicated server. Plays the server role, reads "-port" and runs
// the dedicated-server start, then serves until SIGINT or SIGTERM.
#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/services/ServicesClient.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameProgram.h"
#include "game/startup/NetCodeBootstrap.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }
}  // namespace

int main(int argc, char** argv) {
    bm::CommandLine::Set(argc, argv);
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    bm::ClientServerBootstrap::RequestedPlayType = bm::ClientServerBootstrap::PlayType::Server;
    game::CommandLineConfig::RunsHeadless = true;
    game::CommandLineConfig::ParseServerEndpoint(bm::CommandLine::Get());

    game::GameProgram program(bm::Resources::FindContentRoot());
    program.Start();
    program.Loop().SetTargetFrameRate(60);
    // The first frame opens the game scene, whose day-night behaviour the start drives.
    program.Loop().RunFrame();
    game::NetCodeBootstrap::TryStartHosting({&program.Scenes(), &bm::ServicesClient::Default(), &bm::Resources::Default()});
    program.Loop().Run([] { return stopSignal == 0; });
    bm::Log::Info("[Server] Stopping (signal {0})", static_cast<int>(stopSignal));
    return 0;
}
