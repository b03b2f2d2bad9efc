// What the command line asks of the start: the thin-client count ("--enable-thin-clients N") and
// the dedicated server's port ("-port N"). Read once, on first use, from bm::CommandLine.
#pragma once

#include "engine/net/Endpoint.h"
#include "game/startup/ServerSettingsFile.h"

#include <string>
#include <vector>

namespace game {

class CommandLineConfig {
public:
    static constexpr const char* kThinClientArg = "--enable-thin-clients";
    static constexpr const char* kPortArg = "-port";
    static constexpr const char* kOpenArg = "--open";

    static int TargetThinClientWorldCount();
    static bool AutomaticallyAddThinClients() { return TargetThinClientWorldCount() > 0; }
    // The program runs without a graphics device.
    static bool AutomaticallyMatchmake() { return RunsHeadless; }

    // Set by the program before the start-up reads the command line.
    static bool RunsHeadless;
    // The endpoint from "-port"; the invalid endpoint until ParseServerEndpoint has run.
    static bm::Endpoint ServerEndpoint;
    // "--open": the dedicated server stays out of the fleet and admits players without tokens.
    static bool ServerRunsOpen;
    // "--settings FILE": the server settings file to read (empty: none, the defaults hold).
    static std::string ServerSettingsPath;
    // What the server's worlds are built with; the program sets it from the file before the start.
    static ServerSettingsFile ServerSettings;

    // Reads "-port", "--open" and the path after "--settings".
    static void ParseServerEndpoint(const std::vector<std::string>& arguments);

    // Reads `arguments` now in place of the program's command line (tests, and programs that
    // build their arguments themselves).
    static void Initialize(const std::vector<std::string>& arguments);
    // Forgets what was read, so the next use reads again.
    static void Reset();

private:
    static void EnsureInitialized();
    static bool initialized_;
    static int targetThinClientWorldCount_;
};

}  // namespace game
