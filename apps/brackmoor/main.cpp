// brackmoor: the player's program, as client or as client and server in one process. Until the
// windowed client exists it runs headless; with "--enable-thin-clients N" it runs N thin clients.
// Engine option: "--connect-port N", the port thin clients connect to (default 7979).
#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/startup/CommandLineConfig.h"
#include "game/startup/GameProgram.h"
#include "game/startup/NetCodeBootstrap.h"
#include "game/startup/client/ClientAudio.h"
#include "game/startup/client/ClientProgramRegistration.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintUsage() {
    std::printf(
        "usage: brackmoor [--enable-thin-clients N] [--connect-port N] [--help]\n"
        "  --enable-thin-clients N  run N thin clients (headless players that send input) instead of the game\n"
        "  --connect-port N         the port thin clients connect to (default %u)\n"
        "  --help                   print this and exit\n",
        static_cast<unsigned>(game::NetCodeBootstrap::kDefaultServerPort));
}

bool AskedForHelp(const std::vector<std::string>& arguments) {
    const auto from = arguments.begin() + (arguments.empty() ? 0 : 1);
    return std::find(from, arguments.end(), "--help") != arguments.end() || std::find(from, arguments.end(), "-h") != arguments.end();
}

volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }

uint16_t ConnectPort(const std::vector<std::string>& arguments) {
    const auto option = std::find(arguments.begin(), arguments.end(), "--connect-port");
    if (option == arguments.end()) return game::NetCodeBootstrap::kDefaultServerPort;
    if (option + 1 != arguments.end()) {
        const std::string& text = *(option + 1);
        uint16_t port = 0;
        const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (error == std::errc() && at == text.data() + text.size() && port != 0) return port;
    }
    bm::Log::Error("[CLI] '--connect-port' needs a port from 1 to 65535; using {0}", game::NetCodeBootstrap::kDefaultServerPort);
    return game::NetCodeBootstrap::kDefaultServerPort;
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

    const auto contentRoot = bm::Resources::FindContentRoot();
    // Headless, sound goes to SDL's dummy driver; the managers exist all the same. Made before the
    // program and gone after it, as the managers' sources belong to its mixer.
    game::ClientAudio audio(contentRoot, game::CommandLineConfig::RunsHeadless ? "dummy" : "");
    game::GameProgram program(contentRoot, &game::RegisterClientProgramSystems);
    audio.CreateManagers(program.Scenes());
    program.Bootstrap().AutoConnectPort = ConnectPort(bm::CommandLine::Get());
    program.Start();
    program.Loop().SetTargetFrameRate(60);
    program.Loop().Run([&audio] {
        audio.Pump();
        return stopSignal == 0;
    });
    bm::Log::Info("[Client] Stopping (signal {0})", static_cast<int>(stopSignal));
    return 0;
}
